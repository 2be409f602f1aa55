// The game's script hosts over a scratch folder, for the tests of scripts' faults and of the script guard:
// a UI window manager, a direction manager (caches of two modules, two resident slots) and a choice
// manager, each with its engine, and the scripts written as the game's files.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "novel/choices/AlternativeManager.h"
#include "novel/render/RendererManager.h"
#include "novel/script/ASRendererDirManager.h"
#include "novel/ui/UIWindowManager.h"
#include "support/GameState.h"
#include "support/ScratchDir.h"
#include "win32/codepage.h"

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

    ScratchDir dir;
    testsupport::GameWindowManagerRegistration registration;
    CUIWindowManager ui;
    CRendererManager renderers;
    RenderSource::CRenderSourceManager sources;
    CASRendererDirManager directions;
    CAlternativeManager choices;
};
