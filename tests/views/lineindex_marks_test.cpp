// The line index taken over from the assembly's line marks answers every
// question as the index built by its own walk does, whichever assembly path
// found the marks.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "log/assembly.h"
#include "log/logfile.h"
#include "log/parallel.h"
#include "log/records.h"
#include "log/storage.h"
#include "views/lineindex.h"

namespace {

// Builds one index by walking the text and one from the entry's marks, then compares their
// answers. A failed ASSERT leaves only this function, so the caller carries on with its round.
void ExpectSameIndex(const logmodel::LogFileRec& entry) {
    // The division rounds down: a LineCount below LineMarkStep needs one mark, a LineCount equal
    // to it needs two.
    ASSERT_EQ(entry.LineMarks.size(), entry.LineCount / logmodel::LineMarkStep + 1);
    views::LineIndex built;
    built.Build(entry.Buffer, entry.BufferSize);
    views::LineIndex adopted;
    adopted.Adopt(entry.Buffer, entry.BufferSize, entry.LineCount, entry.LineMarks);
    ASSERT_EQ(adopted.Lines(), built.Lines());
    // Goes out of range at both ends on purpose: with Lines() at 2 the loop asks for lines -1 to
    // 4, and both indexes must agree there too.
    for (std::int64_t line = -1; line <= static_cast<std::int64_t>(built.Lines()) + 2; ++line)
        ASSERT_EQ(adopted.LineStart(line), built.LineStart(line)) << line;
    // Backwards too, past the cached line.
    for (std::int64_t line = static_cast<std::int64_t>(built.Lines()); line >= 0; line -= 7)
        ASSERT_EQ(adopted.LineStart(line), built.LineStart(line)) << line;
    for (std::int32_t offset = -1; offset <= entry.BufferSize + 1; ++offset) {
        ASSERT_EQ(adopted.LineAt(offset), built.LineAt(offset)) << offset;
        if (offset >= 0) {
            ASSERT_EQ(adopted.LineText(offset), built.LineText(offset)) << offset;
        }
    }
}

std::string RandomText(std::mt19937& random) {
    // Plain remainders of mt19937 output give the same texts for a seed on every platform; n may
    // be 0, which gives an empty text.
    static const char* const parts[] = {"+ 07 Jan 12:00:00 XEN  Mailing A (1:2/3)",
                                        "+ 07 Jan 12:00:01 XEN  Connected at 300",
                                        "+ 07 Jan 12:00:02 XEN  Calling application X",
                                        "+ 07 Jan 12:00:03 XEN  Incoming call at 300",
                                        "x",
                                        "",
                                        "\r",
                                        "\n",
                                        "\r\n"};
    std::string text;
    const int n = static_cast<int>(random() % 300);
    for (int i = 0; i < n; ++i) {
        text += parts[random() % 9];
        // About one piece in four gets no line end and runs into the next, so a lone "\r" followed
        // by a "\n" piece can form a line end across two pieces.
        if (random() % 4 != 0) text += "\r\n";
    }
    return text;
}

TEST(LineIndexMarks, AdoptedMarksAgreeWithTheIndexOwnWalk) {
    std::mt19937 random(77);
    for (int round = 0; round < 150; ++round) {
        const std::string text = RandomText(random);
        logmodel::ResetRunWide();
        logmodel::LogFileRec walked;
        if (!logmodel::LoadLogText(text, "A.LOG", walked)) continue;
        ExpectSameIndex(walked);

        logmodel::LogFileRec parallel;
        parallel.Storage.reset(new logmodel::FileStorage);
        // Points into text itself, so text has to outlive the assembly's work on this record.
        parallel.Buffer = text.data();
        parallel.BufferSize = static_cast<std::int32_t>(text.size());
        logmodel::ParallelAssembly assembly(3, 1 + static_cast<std::int32_t>(random() % 200));
        assembly.Add(parallel);
        assembly.Finish();
        // The walked marks were held against the built index above, so equal marks extend that
        // check to the parallel path.
        ASSERT_EQ(parallel.LineMarks, walked.LineMarks) << round;
    }
}

}  // namespace
