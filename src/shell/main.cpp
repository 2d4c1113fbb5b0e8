#include <cstdio>

int main() {
    std::puts("Quillog v0.95");
    return 0;
}
