// puppet_writer DESCRIPTION OUTPUT: writes a Puppet model file from its readable description; a fault is said
// in the tools' one form, naming the description by the path given.
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "tools/Diagnostic.h"
#include "tools/puppet_writer/PuppetWriter.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: puppet_writer DESCRIPTION OUTPUT\n");
        return 2;
    }
    const std::optional<std::string> text = tools::ReadInput(argv[1], "the model's description");
    if (!text) return 1;
    puppet_writer::ModelDescription model;
    std::string error;
    if (!puppet_writer::ParseDescription(*text, model, error)) {
        tools::PrintLineError(argv[1], error);
        return 1;
    }
    std::vector<uint8_t> bytes = puppet_writer::WriteModel(model);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        tools::PrintDiagnostic(argv[2], 0, 0, "error", "cannot write the model file");
        return 1;
    }
    return 0;
}
