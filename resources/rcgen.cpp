// Writes the resource script of the plug-in's dialogs, for the Windows resource compiler.
// Usage: varsync_rcgen [output.rc]   (standard output without an argument)
#include <cstdio>
#include <fstream>
#include <iostream>

#include "resources/dialogs.h"

int main(int argc, char** argv) {
    std::string script = dialogResourceScript();
    if (argc < 2) {
        std::cout << script;
        return std::cout ? 0 : 1;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << script;
    out.close();
    if (!out) {
        std::fprintf(stderr, "varsync_rcgen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
