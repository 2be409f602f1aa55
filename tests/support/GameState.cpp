// Game state put in a known state for scenario code runs.
#include "support/GameState.h"

#include "novel/novel/NovelSystem.h"
#include "novel/state/ConfigDataManager.h"
#include "novel/state/GameVariables.h"

namespace testsupport {

// Allocates count flags and parameters. For every configuration index 0 through USER_CFG_INDEX
// inclusive, sets both the initial and the current value to 0. The two tables are emptied and then
// given one entry each, leaving exactly {2} and {0}.
void ResetGameState(int count) {
    CGameFlagsManager::GetInstance()->AllocGameFlags(count);
    CGameParameterManager::GetInstance()->AllocGameParam(count);
    CConfigDataManager* config = CConfigDataManager::GetInstance();
    for (int i = 0; i <= USER_CFG_INDEX; ++i) {
        config->InitConfigValue(i, 0);
        config->SetConfigValue(i, 0);
    }
    config->InitIntervalRenderingText();
    config->AddIntervalRenderingText(2);
    config->InitWaitFrameAutoSkipMode();
    config->AddWaitFrameAutoSkipMode(0);
}

// Declared before the test's manager, this is destroyed after it, so the game's registration is
// restored only after the test's manager has dropped its own.
GameWindowManagerRegistration::~GameWindowManagerRegistration() {
    CNovelSystem::GetInstance()->GetWindowManager().Register("WindowManager", 0);
}

}  // namespace testsupport
