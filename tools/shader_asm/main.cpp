// shader_asm: assembles a shader source file into the token file the game loads (".vso"/".pso"); a fault is
// said in the tools' one form, naming the source by the path given.
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ShaderAssembler.h"
#include "tools/Diagnostic.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: shader_asm <source> <output>\n");
        return 2;
    }
    const std::optional<std::string> source = tools::ReadInput(argv[1], "the shader source");
    if (!source) return 1;
    std::vector<uint32_t> tokens;
    std::string error;
    if (!shaderasm::Assemble(*source, tokens, error)) {
        tools::PrintLineError(argv[1], error);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    for (uint32_t t : tokens) {
        const unsigned char bytes[4] = {static_cast<unsigned char>(t), static_cast<unsigned char>(t >> 8),
                                        static_cast<unsigned char>(t >> 16), static_cast<unsigned char>(t >> 24)};
        out.write(reinterpret_cast<const char*>(bytes), 4);
    }
    if (!out) {
        tools::PrintDiagnostic(argv[2], 0, 0, "error", "cannot write the token file");
        return 1;
    }
    return 0;
}
