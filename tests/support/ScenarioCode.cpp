// Test support for scenario code.
#include "support/ScenarioCode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "novel/novel/NovelSystem.h"
#include "tools/vnasm/Assembler.h"

namespace testsupport {

namespace {

// As a fragment the code may end anywhere. Each assembler error adds a non-fatal failure, and the
// output is still returned with whatever was assembled.
vnasm::Output Assemble(const std::string& source, bool scene) {
    // Tests run pieces of code to a yield: they may end anywhere.
    vnasm::Output out =
        vnasm::Assemble(source, scene ? VCOpcodes::kScene : VCOpcodes::kNovel, nullptr, vnasm::Unit::kFragment);
    for (const vnasm::Message& e : out.errors) ADD_FAILURE() << vnasm::Describe(e, "code.vns", "error");
    return out;
}

}  // namespace

std::vector<uint8_t> Bytes(const std::string& source, bool scene) { return Assemble(source, scene).code; }

CodeWithLines BytesWithLines(const std::string& source, const std::string& vns, bool scene) {
    vnasm::Output out = Assemble(source, scene);
    // Every line entry names vns as its source.
    for (CCodeLines::Entry& e : out.lines) e.source = vns;
    // The table is written with both the assembler's code size and the byte count actually
    // produced.
    const std::string lines = CCodeLines::Write(out.lines, out.codeSize, static_cast<uint32_t>(out.code.size()));
    return {std::move(out.code), lines};
}

VirtualCodePtr Code(const std::string& source, const std::string& name, bool scene) {
    std::vector<uint8_t> bytes = Bytes(source, scene);
    return CVirtualCode::CreateFromBytes(name, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

uint32_t RunSlice(CBaseAppVCPU& machine) {
    uint32_t result = machine.Run();
    while (machine.IsSliceCut()) result = machine.Run();
    return result;
}

uint32_t RunNovel(const std::string& source) {
    CVCPUNovel& machine = CNovelSystem::GetInstance()->GetMachine();
    // The added Yield stops the run at the end of the source instead of past it.
    machine.SetCode(Code(source + "\n Yield\n"));
    machine.JumpTo(0);
    return RunSlice(machine);
}

void ResetNovelMachine() {
    CVCPUNovel& machine = CNovelSystem::GetInstance()->GetMachine();
    // The cursor's delegate is released before the code it may refer to is dropped.
    machine.GetCursor().ReleaseDelegate();
    machine.SetCode(nullptr);
}

std::vector<uint8_t> BuiltFile(const std::string& path) {
    std::ifstream in(std::string(MARLOWE_BINARY_DIR) + "/" + path, std::ios::binary);
    // A missing file records a non-fatal failure and yields an empty vector.
    EXPECT_TRUE(in) << path;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace testsupport
