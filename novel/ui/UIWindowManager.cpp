// The UI window manager: engine set-up, opening and closing windows, the frame's input and drawing,
// and the saved record of the resident windows.
#include "novel/ui/UIWindowManager.h"

#include <algorithm>
#include <cfloat>

#include "novel/script/ScriptWatch.h"
#include "novel/ui/UIScriptInterface.h"
#include "novel/vm/SaveIO.h"

// Dialogs and resident windows are deleted before the engine is released, because each window's
// context and module come from this engine. No window's "CleanUp" runs here.
void CUIWindowManager::Terminate() {
    dialogs_.clear();
    resident_.clear();
    ReleaseScriptEngine(engine_);
    engine_ = nullptr;
}

// Calling Terminate first means a second Initialize discards the previous windows and engine
// instead of leaving them behind.
void CUIWindowManager::Initialize() {
    Terminate();
    engine_ = CreateScriptEngine();
    if (engine_) RegisterUIWindowInterface(engine_, this);
    residentActive_ = true;
}

std::unique_ptr<CUIWindow> CUIWindowManager::OpenWindow(std::uint32_t id, const char* name, float x, float y,
                                                        float z, std::uint32_t layer) {
    // The module is looked up only after a successful build. With no engine, or a build error,
    // there is no window.
    if (!engine_ || BuildScriptModule(engine_, name) < 0) return nullptr;
    asIScriptModule* module = engine_->GetModule(name, asGM_ONLY_IF_EXISTS);
    auto window = std::make_unique<CUIWindow>();
    window->Open(id, name, engine_->CreateContext(), module, layer, x, y, z);
    return window;
}

bool CUIWindowManager::OpenResidentWindow(std::uint32_t id, const char* name, float x, float y, float z,
                                          std::uint32_t layer) {
    // The old window of this id is erased without its "CleanUp", and before the new script is
    // built, so it is gone even when the build fails.
    if (FindWindow(id)) CloseWindow(id);
    std::unique_ptr<CUIWindow> window = OpenWindow(id, name, x, y, z, layer);
    if (!window) return false;
    AddResident(std::move(window));
    return true;
}

void CUIWindowManager::AddResident(std::unique_ptr<CUIWindow> window) {
    // One window per id: the script's own "Initialize" cannot have opened another under it, but a
    // window that would not go in is not kept.
    if (FindWindow(window->GetID())) return;
    resident_.insert(std::move(window));
}

bool CUIWindowManager::PushWindow(std::uint32_t id, const char* name, float x, float y, float z,
                                  std::uint32_t layer) {
    std::unique_ptr<CUIWindow> window = OpenWindow(id, name, x, y, z, layer);
    if (!window) return false;
    dialogs_.push_back(std::move(window));
    return true;
}

void CUIWindowManager::CloseWindow(std::uint32_t id) {
    // Erasing from the set destroys the window at once; its "CleanUp" does not run.
    std::erase_if(resident_, [id](const std::unique_ptr<CUIWindow>& w) { return w->GetID() == id; });
}

CUIWindow* CUIWindowManager::FindWindow(std::uint32_t id) {
    for (const std::unique_ptr<CUIWindow>& w : resident_)
        if (w->GetID() == id) return w.get();
    return nullptr;
}

bool CUIWindowManager::DrawsTextBuffer(std::uint32_t index) const {
    const auto draws = [index](const std::unique_ptr<CUIWindow>& w) { return w->DrawsTextBuffer(index); };
    return std::any_of(resident_.begin(), resident_.end(), draws) ||
           std::any_of(dialogs_.begin(), dialogs_.end(), draws);
}

bool CUIWindowManager::HandleInput(float x, float y, std::uint32_t* input) {
    const bool taken = UpdateWindows(x, y, input);
    // The windows' scripts have run their frame.
    CollectScriptGarbage(engine_);
    return taken;
}

bool CUIWindowManager::UpdateWindows(float x, float y, std::uint32_t* input) {
    // An open dialog counts as the cursor being over the UI, whether or not a control lies under
    // it.
    cursorOver_ = !dialogs_.empty();
    if (!dialogs_.empty()) {
        // The flag is cleared before the top dialog runs, so only a close-all requested during
        // this frame's updates takes effect below.
        closeAllRequested_ = false;
        // The pointer is taken before the update because the dialog may push a child, which
        // changes back(). The window object itself stays put even if the vector reallocates.
        CUIWindow* top = dialogs_.back().get();
        const bool taken = top->Update(x, y, *input);
        if (top->IsClosing()) {
            // A child that the dialog opened during its update stays above where it was.
            std::erase_if(dialogs_, [top](const std::unique_ptr<CUIWindow>& w) { return w.get() == top; });
        }
        // Resident scripts still run their frame, but with the cursor at FLT_MAX, FLT_MIN and no
        // buttons. Closing residents are not removed on this path.
        for (const std::unique_ptr<CUIWindow>& w : resident_) w->Update(FLT_MAX, FLT_MIN, 0);
        if (closeAllRequested_) CloseAllDialogs();
        return taken;
    }
    // While residents are inactive they neither update nor render, and cursorOver_ stays false.
    if (!residentActive_) return false;
    bool taken = false;
    for (const std::unique_ptr<CUIWindow>& w : resident_) {
        // Windows run in ascending id order. Once one takes the input, later ones still see the
        // cursor but get no buttons.
        if (w->Update(x, y, *input)) {
            taken = true;
            *input = 0;
        }
        cursorOver_ = cursorOver_ || w->IsCursorOver();
    }
    // Closing windows are removed only after every resident has run, so iteration over the set is
    // never disturbed.
    std::erase_if(resident_, [](const std::unique_ptr<CUIWindow>& w) { return w->IsClosing(); });
    return taken;
}

void CUIWindowManager::Render() {
    for (const std::unique_ptr<CUIWindow>& w : dialogs_) w->Render();
    if (!residentActive_) return;
    for (const std::unique_ptr<CUIWindow>& w : resident_) w->Render();
}

void CUIWindowManager::CloseAllDialogs() {
    // A clean-up that opens another dialog adds it to the stack being emptied: it is closed too.
    for (std::size_t i = 0; i < dialogs_.size(); ++i) {
        dialogs_[i]->RunCleanUp();
        dialogs_[i].reset();
    }
    dialogs_.clear();
}

void CUIWindowManager::Save(USLib::binary_ostream<256>& out) {
    // Load reads exactly this layout back: the count, then one record per window.
    SaveIO::WriteU32(out, static_cast<std::uint32_t>(resident_.size()));
    for (const std::unique_ptr<CUIWindow>& w : resident_) w->Save(out);
}

void CUIWindowManager::Load(USLib::binary_istream& in, std::uint32_t) {
    // Initialize drops dialogs too and makes a new engine before the saved windows are rebuilt.
    Initialize();
    const std::uint32_t count = SaveIO::ReadU32(in);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t id = SaveIO::ReadU32(in);
        const std::string name = SaveIO::ReadString(in);
        std::uint8_t drawn = 0;
        // The drawn flag is one byte, followed by the position as three 4-byte floats.
        in.Read(&drawn, 1);
        float position[3];
        in.Read(position, 12);
        const std::uint32_t layer = SaveIO::ReadU32(in);
        std::unique_ptr<CUIWindow> window = OpenWindow(id, name.c_str(), position[0], position[1], position[2], layer);
        // The record has already been read in full, so skipping an unbuildable window keeps the
        // stream aligned for the next one.
        if (!window) continue;
        window->SetDrawn(drawn != 0);
        AddResident(std::move(window));
    }
}
