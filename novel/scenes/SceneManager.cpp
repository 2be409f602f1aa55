// The scene manager's frame and scene requests.
#include "novel/scenes/SceneManager.h"

#include "engine/files/FileFaults.h"
#include "engine/files/USFileArchiveSystem.h"
#include "engine/util/USLogManager.h"
#include "novel/novel/NovelSystem.h"
#include "novel/scenes/SceneMovie.h"
#include "novel/scenes/SceneNovel.h"
#include "novel/vm/VCOpcodes.h"

CSceneManager::CSceneManager() {
    fsm_.Setup(this, {&CSceneManager::OnRunScript, &CSceneManager::OnWaitScene, &CSceneManager::UpdateRunScript,
                      &CSceneManager::UpdateWaitScene});
    fsm_.SetEvent(kRunScript);
}

void CSceneManager::Init() {
    VirtualCodePtr code = CVirtualCode::Create("bin\\Scene.bin");
    if (!code) return;
    machine_.SetCode(std::move(code));
    machine_.JumpTo(0);
}

void CSceneManager::Update() {
    // The game cannot go on (its start cannot be played, or its archive changed under it): it ends
    // (CMainApp::Frame), and nothing more runs here.
    if (!startFault_.empty() || USFileArchiveSystem::GetInstance()->GetChangedArchive()) return;
    if (restart_) {
        sceneLoaded_ = false;
        stack_.Clear();
        // The game's start is the title: skip and automatic mode end with the game they ran in, so the
        // title and the next new game start in normal mode.
        CNovelSystem::GetInstance()->SetNormalMode();
        machine_.JumpToRestartEntry();
        fsm_.SetEvent(kRunScript);
    }
    restart_ = 0;
    fsm_.Update();
    stack_.Update();
}

void CSceneManager::UpdateRunScript() {
    if (machine_.Run() == VCOpcodes::kResultStartScene) StartScene();
}

void CSceneManager::UpdateWaitScene() {
    if (stack_.IsEmpty() && !stack_.HasQueuedCommands()) fsm_.SetEvent(kRunScript);
}

void CSceneManager::StartScene() {
    machine_.CallSceneEntry();
    CVCPointer& cursor = machine_.GetCursor();
    const uint32_t record = cursor.GetPosition();
    uint32_t kind = cursor.ReadInt();
    if (kind == VCOpcodes::kSceneNovel || kind == VCOpcodes::kSceneMovie) {
        const char* name = cursor.GetStringAt(cursor.ReadInt());
        if (!name) name = "";
        if (kind == VCOpcodes::kSceneNovel) {
            if (!LoadScenario(name, record))
                RequestRestart();
            else if (std::unique_ptr<IBaseSceneState> scene = NewNovelScene())
                PushScene(std::move(scene));
        } else if (std::unique_ptr<IBaseSceneState> scene = NewMovieScene(name)) {
            PushScene(std::move(scene));
        }
    }
    machine_.ReturnFromSceneEntry();
    fsm_.SetEvent(kWaitScene);
}

bool CSceneManager::LoadScenario(const char* name, uint32_t record) {
    // The file layer's line about the file becomes part of this one.
    struct : IFileFaultTeller {
        std::string fault;
        void TellFileFault(const std::string& text) override {
            if (fault.empty()) fault = text;
        }
    } teller;
    bool loaded;
    {
        CFileFaultScope scope(&teller);
        loaded = CNovelSystem::GetInstance()->LoadScenario(name);
    }
    if (loaded) {
        sceneLoaded_ = true;
        return true;
    }
    // With the archive changed under the game, the file is not at fault, and the game ends.
    if (USFileArchiveSystem::GetInstance()->GetChangedArchive()) return false;
    if (teller.fault.empty()) teller.fault = std::string("no code in [") + name + "]";
    if (!sceneLoaded_) startFault_ = name;
    US_LOG("CSceneManager :: scene record in %s: %s; %s\n", machine_.DescribePlace(record).c_str(),
           teller.fault.c_str(),
           sceneLoaded_ ? "the game goes back to its start" : "the game's start cannot be played, and the game ends");
    return false;
}

std::unique_ptr<IBaseSceneState> CSceneManager::NewNovelScene() { return std::make_unique<CSceneNovel>(); }

std::unique_ptr<IBaseSceneState> CSceneManager::NewMovieScene(const char* movie) {
    auto scene = std::make_unique<CSceneMovie>();
    scene->SetMovieName(movie);
    return scene;
}
