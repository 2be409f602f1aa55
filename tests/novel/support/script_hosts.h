// The game's script hosts over a scratch folder, for the tests of scripts' faults and of the script guard:
// a UI window manager, a direction manager (caches of two modules, two resident slots) and a choice
// manager, each with its engine, and the scripts written as the game's files; a frame of them all, on a
// clock that moves a frame at a time if the test sets one; a UI window with one button; the heap's size.
#pragma once
#include <gtest/gtest.h>
#include <malloc.h>

#include <string>

#include "novel/choices/AlternativeManager.h"
#include "novel/render/RendererManager.h"
#include "novel/script/ASRendererDirManager.h"
#include "novel/ui/UIWindowManager.h"
#include "support/GameState.h"
#include "support/ScratchDir.h"
#include "win32/codepage.h"
#include "win32/winmm.h"

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's count of what is allocated (its heap is not malloc's).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// Bytes the program's heap holds, as the C library counts them (apart from the game's own counts).
inline size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// The game's clock while it lives: it moves on only by a frame at a time, as at 60 frames a second.
class FrameClock {
public:
    static constexpr DWORD kFrameMs = 16;

    FrameClock() {
        now_ = 0;
        win32::hooks::SetClock(Now, Sleep);
    }
    ~FrameClock() { win32::hooks::SetClock(nullptr, nullptr); }
    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;
    void Tick() { now_ += kFrameMs; }

private:
    static DWORD Now() { return now_; }
    static void Sleep(DWORD ms) { now_ += ms; }
    static inline DWORD now_ = 0;
};

// A window whose button 1 (at the cursor of Frame) runs Press when clicked; more functions may follow.
inline std::string ButtonWindow(const std::string& press, const std::string& more = "") {
    return "void Initialize() {\n"
           "  AddUIButton(1, 0, 0, 0, 0, 0, 10, 10, DirectPatNo(0), DirectPatNo(1), GetFunctionID('void Press()'), "
           "-1);\n"
           "}\n"
           "void Press() {\n" +
           press + "}\n" + more;
}

class ScriptHostsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.OpenLog();
        testsupport::ResetGameState();
        ui.Initialize();
        ASSERT_TRUE(directions.Initialize(&renderers, &sources));
        directions.SetModuleCacheSize(2);
        directions.SetResidentModuleCacheSize(2);
        directions.AllocateResidentSlots(2);
        ASSERT_TRUE(choices.Initialize(&renderers));
    }
    // Writes AS/<name>.as (name in UTF-8) and returns its game path (in Shift-JIS, as the game's are).
    std::string Script(const std::string& name, const std::string& source) {
        dir.Write("AS/" + name + ".as", source);
        return "AS\\" + win32::Utf8ToCp932(name) + ".as";
    }
    // A frame of the game's hosts: the UI windows (the cursor at (5, 5), clicking when asked), the
    // directions, the choices; the frame clock, if any, moves on first.
    void Frame(bool click = false) {
        if (clock) clock->Tick();
        std::uint32_t input = click ? 1 : 0;
        ui.HandleInput(5, 5, &input);
        directions.Update();
        choices.Update(150, 120, 0);
        choices.Draw();
    }

    ScratchDir dir;
    testsupport::GameWindowManagerRegistration registration;
    CUIWindowManager ui;
    CRendererManager renderers;
    RenderSource::CRenderSourceManager sources;
    CASRendererDirManager directions;
    CAlternativeManager choices;
    FrameClock* clock = nullptr;
};
