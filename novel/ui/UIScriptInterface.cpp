// The UI-window script functions and their registration. A control, tab, value index, save slot,
// sheet, part, look, script function, dialog or command that does not exist is logged at the script's
// place. A call that needs it does nothing (a function that answers gives its answer for "none"); one
// that only stores it (SetPatNo) stores it all the same.
#include "novel/ui/UIScriptInterface.h"

#include "engine/app/USApp.h"
#include "engine/device/AppDeviceInfo.h"
#include "engine/input/AppCommonInfo.h"
#include "engine/util/USLogManager.h"
#include "novel/novel/NovelSystem.h"
#include "novel/scenes/SceneManager.h"
#include "novel/script/StoreLimits.h"
#include "novel/state/ConfigDataManager.h"
#include "novel/state/SaveDataManager.h"
#include "novel/ui/UIWindow.h"
#include "novel/ui/UIWindowManager.h"

// Does nothing when there is no application instance.
void ExitGame() {
    if (CUSApp* app = CUSApp::GetApp()) app->Quit();
}

// Only asks the scene manager for a restart; the restart does not happen inside the script call.
void ReturnGameStart() {
    if (CSceneManager* scenes = CSceneManager::GetInstance()) scenes->RequestRestart();
}

namespace {

// These phrases end each fault message, telling what the call does instead.
constexpr const char* kNothing = "the call does nothing";
constexpr const char* kReturnsFalse = "it returns false";
constexpr const char* kReturnsZero = "it returns 0";

// The window of the running script; none (a button group's click and check functions run without
// one) is logged with what the call does instead.
CUIWindow* Window(const char* outcome = kNothing) {
    // Every call that needs a window goes through here, so a missing window is logged once per
    // call.
    CUIWindow* w = CUIWindow::Running();
    if (!w) LogScriptCallFault("no window (a button group's functions run without one)", outcome);
    return w;
}

// The window's current control; none (the window's own script after the frame's control walk, until
// SetActiveControl or a new control chooses one) is logged.
IUIControl* Control(const char* outcome = kNothing) {
    // When there is no window, only Window logs. The message about a missing control appears only
    // when a window exists, so one fault gives one message.
    CUIWindow* w = Window(outcome);
    IUIControl* c = w ? w->GetCurrentControl() : nullptr;
    if (w && !c)
        LogScriptCallFault("no current control in the window of " + w->GetScriptName() +
                               " (SetActiveControl chooses one)",
                           outcome);
    return c;
}

// The look of the current control; a control without one (a button group, a thumbnail) is logged.
CUIRenderInfo* Look() {
    // Logs with the default outcome, that the call does nothing.
    IUIControl* c = Control();
    CUIRenderInfo* r = c ? c->GetRenderInfo() : nullptr;
    if (c && !r) LogScriptCallFault("control " + std::to_string(c->GetID()) + " has no look to set");
    return r;
}

// Reads the manager that RegisterUIWindowInterface stored on the engine. It gives null, without a
// log, when no script is running.
CUIWindowManager* Manager() {
    asIScriptContext* context = asGetActiveContext();
    return context ? static_cast<CUIWindowManager*>(context->GetEngine()->GetUserData(kUIManagerUserDataType))
                   : nullptr;
}

// The control with that id in the window; none is logged.
IUIControl* ControlById(CUIWindow& w, std::uint32_t id, const char* outcome = kNothing) {
    // The outcome is passed through so that answering calls log what they return.
    IUIControl* c = w.FindControl(id);
    if (!c) LogScriptCallFault("no control " + std::to_string(id) + " in the window of " + w.GetScriptName(), outcome);
    return c;
}

// Tabs are numbered from 0 to the count minus 1. With 2 tabs, tab 2 is logged as "(it has 2)".
bool TabExists(CUIWindow& w, std::uint32_t tab) {
    if (tab < w.GetTabCount()) return true;
    LogScriptCallFault("no tab control " + std::to_string(tab) + " in the window of " + w.GetScriptName() + " (it has " +
                       std::to_string(w.GetTabCount()) + ")");
    return false;
}

// Valid indices are 0 to kParamCount-1; an index past that is logged and rejected.
bool ParamIndex(std::uint32_t i, const char* outcome = kNothing) {
    if (i < static_cast<std::uint32_t>(BaseUIControl::kParamCount)) return true;
    LogScriptCallFault("no control value " + std::to_string(i) + " (they are 0 to " +
                           std::to_string(BaseUIControl::kParamCount - 1) + ")",
                       outcome);
    return false;
}

// What a look id names that does not exist, empty when it exists: a direct pattern (shown from sheet 0)
// that is no part the window's current control can draw, or an id that is no script function. -1 (no
// look) always exists.
std::string MissingLook(CUIWindow& w, std::int32_t id) {
    // A negative id other than -1 is a direct pattern: clearing the high bit recovers it, so
    // DirectPatNo(5) = 0x80000005 checks pattern 5 on sheet 0. A control that is not a sprite
    // control has nothing to check and gives an empty answer.
    if (id == -1) return {};
    if (id >= 0) return UncallableFunction(asGetActiveContext()->GetEngine(), id);
    const auto* sprite = dynamic_cast<const CUISpriteControl*>(w.GetCurrentControl());
    return sprite ? sprite->MissingPart(w.GetResources(), 0, id & 0x7FFFFFFF) : std::string();
}

// After a factory: each look id of the control it made (now the current one) that names nothing is
// logged; that look shows nothing.
void CheckLooks(std::initializer_list<std::int32_t> ids) {
    // Runs only after a factory succeeded, so the current control is the new one. Without a
    // running window there is nothing to check.
    CUIWindow* w = CUIWindow::Running();
    if (!w) return;
    for (const std::int32_t id : ids) {
        const std::string missing = MissingLook(*w, id);
        if (missing.empty()) continue;
        // A direct pattern is shown in the log the way the script wrote it, as DirectPatNo(n).
        const std::string look =
            id < 0 ? "DirectPatNo(" + std::to_string(id & 0x7FFFFFFF) + ")" : std::to_string(id);
        LogScriptCallFault("look " + look + ": " + missing, "that look shows nothing");
    }
}

// After a group factory: each lit or unlit pattern of its children (drawn from sheet 0) that is no
// part is logged; that child shows nothing in that state.
void CheckChildren() {
    // Checks every sub-button that the window lists, both lit and unlit, on sheet 0.
    const CUIWindow* w = CUIWindow::Running();
    if (!w) return;
    for (const CUIWindow::SubButtonInfo& s : w->GetSubButtons()) {
        for (const int pattern : {s.lit, s.unlit}) {
            // Pattern -1 is exempt; it means nothing is shown.
            const std::string missing = pattern == -1 ? std::string() : MissingSheetPart(w->GetResources(), 0, pattern);
            if (!missing.empty())
                LogScriptCallFault("sub-button of value " + std::to_string(s.value) + ": " + missing,
                                   "it shows nothing then");
        }
    }
}

CSaveDataManager* Saves() { return CSaveDataManager::GetInstance(); }

// Entry i of the save page (-1: the quick save); one off the page is logged.
const CSaveDataInfoNode* SlotNode(std::int32_t i, const char* outcome) {
    // Makes the same choice as SaveSlotNode, but logs, quoting the number of visible slots on the
    // page.
    const CSaveDataInfoNode* node = i == -1 ? &Saves()->GetQuickNode() : Saves()->GetNode(i);
    if (!node)
        LogScriptCallFault("no save slot " + std::to_string(i) + " on a page of " +
                               std::to_string(Saves()->GetVisibleCount()) + " (nor -1, the quick save)",
                           outcome);
    return node;
}

// ---- creation ----

// A sheet keeps a texture: with the texture table full none is loaded.
void LoadResource(const std::string& image, const std::string& parts) {
    // Does nothing when the texture table is full. Otherwise a failed load is detected by the
    // sheet count not growing: a window with 2 sheets logs "no sheet 2".
    CUIWindow* w = Window();
    if (!w || !HasRoom(GetTextureManager(), kTextureTable)) return;
    const std::size_t sheets = w->GetResources().size();
    w->LoadResource(image.c_str(), CUSSingleton<CUSAppDeviceInfo>::GetInstance()->alphaTexture.GetFormat(),
                    parts.c_str());
    if (w->GetResources().size() == sheets)
        LogScriptCallFault("no sheet " + std::to_string(sheets) + " from " + image + " and " + parts +
                               " (one of them did not load)",
                           "the next sheet loaded takes its number");
}
// Passed on to the window, once one is running.
void BeginSubButtons() {
    if (CUIWindow* w = Window()) w->BeginSubButtons();
}
// The fields go to the window in the order lit, unlit, value, position, then hit rectangle.
void AddSubButtonInfo(int lit, int unlit, int value, float x, float y, float rx, float ry, float rw, float rh) {
    if (CUIWindow* w = Window()) w->AddSubButtonInfo({lit, unlit, value, x, y, rx, ry, rw, rh});
}
// Looks are checked only when the window accepted the control, so a rejected control logs nothing
// more here.
void AddUIImage(std::uint32_t id, float x, float y, float z, int look) {
    if (CUIWindow* w = Window(); w && w->AddUIImage(id, x, y, z, look)) CheckLooks({look});
}
void AddUIRenderSourceImage(std::uint32_t id, float x, float y, float z, int look) {
    if (CUIWindow* w = Window(); w && w->AddUIRenderSourceImage(id, x, y, z, look)) CheckLooks({look});
}
void AddUIPolygon(std::uint32_t id, int look, float x, float y, float width, float height) {
    if (CUIWindow* w = Window(); w && w->AddUIPolygon(id, look, x, y, width, height)) CheckLooks({look});
}
void AddUIText(std::uint32_t id, float x, float y, float z, std::uint32_t text, int look) {
    if (CUIWindow* w = Window(); w && w->AddUIText(id, x, y, z, text, look)) CheckLooks({look});
}
// Both the hit rectangle and the look ids are passed as arrays, with the looks in the order over,
// normal, pressed, disabled.
void AddUIButton(std::uint32_t id, float x, float y, float z, float rx, float ry, float rw, float rh, int over,
                 int normal, int pressed, int disabled) {
    const float rect[4] = {rx, ry, rw, rh};
    const int ids[4] = {over, normal, pressed, disabled};
    if (CUIWindow* w = Window(); w && w->AddUIButton(id, x, y, z, rect, ids))
        CheckLooks({over, normal, pressed, disabled});
}
// Radio and number buttons draw from sub-buttons, so their children are checked instead of looks.
void AddUIRadioButton(std::uint32_t id, float x, float y, float z, std::uint32_t kind, int index) {
    if (CUIWindow* w = Window(); w && w->AddUIRadioButton(id, x, y, z, kind, index)) CheckChildren();
}
void AddUINumberButton(std::uint32_t id, float x, float y, float z, std::uint32_t kind, int index) {
    if (CUIWindow* w = Window(); w && w->AddUINumberButton(id, x, y, z, kind, index)) CheckChildren();
}
// The click and check function ids are checked as looks, then the sub-buttons.
void AddUIEventGroupButton(std::uint32_t id, float x, float y, float z, int clickId, int checkId) {
    if (CUIWindow* w = Window(); !w || !w->AddUIEventGroupButton(id, x, y, z, clickId, checkId)) return;
    CheckLooks({clickId, checkId});
    CheckChildren();
}
// Four look ids, and the open offset followed by the closed offset.
void AddUIPopUpButton(std::uint32_t id, float x, float y, float z, float rx, float ry, float rw, float rh, float ax,
                      float ay, float aw, float ah, int openId, int closedId, int pressedId, int fourthId, float openX,
                      float openY, float closedX, float closedY, int duration) {
    const float rect[4] = {rx, ry, rw, rh};
    const float area[4] = {ax, ay, aw, ah};
    const int ids[4] = {openId, closedId, pressedId, fourthId};
    const float offsets[4] = {openX, openY, closedX, closedY};
    if (CUIWindow* w = Window(); w && w->AddUIPopUpButton(id, x, y, z, rect, area, ids, offsets, duration))
        CheckLooks({openId, closedId, pressedId, fourthId});
}
void AddUILogVoiceButton(std::uint32_t id, float x, float y, float z, float rx, float ry, float rw, float rh,
                         std::uint32_t line, int over, int normal, int pressed, int disabled) {
    const float rect[4] = {rx, ry, rw, rh};
    const int ids[4] = {over, normal, pressed, disabled};
    if (CUIWindow* w = Window(); w && w->AddUILogVoiceButton(id, x, y, z, rect, line, ids))
        CheckLooks({over, normal, pressed, disabled});
}
// A snapshot image has no look to check.
void AddUISnapImageRender(std::uint32_t id, float x, float y, float z) {
    if (CUIWindow* w = Window()) w->AddUISnapImageRender(id, x, y, z);
}
// The slot is cast to signed, so 0xFFFFFFFF becomes -1, the quick save. SlotNode is called only to
// log a slot that is off the page.
void AddUIThumnailRender(std::uint32_t id, std::uint32_t slot, float x, float y, float z) {
    if (CUIWindow* w = Window(); w && w->AddUIThumnailRender(id, slot, x, y, z))
        SlotNode(static_cast<std::int32_t>(slot), "it shows no slot");
}
// Checks the five looks, then logs a slot that is off the page.
void AddUISaveFileButton(std::uint32_t id, std::uint32_t slot, float x, float y, float z, float rx, float ry,
                         float rw, float rh, int empty, int emptyOver, int used, int usedOver, int pressed) {
    const float rect[4] = {rx, ry, rw, rh};
    const int ids[5] = {empty, emptyOver, used, usedOver, pressed};
    if (CUIWindow* w = Window(); !w || !w->AddUISaveFileButton(id, slot, x, y, z, rect, ids)) return;
    CheckLooks({empty, emptyOver, used, usedOver, pressed});
    SlotNode(static_cast<std::int32_t>(slot), "it shows no slot");
}
// Seven look ids, all checked.
void AddUICheckBox(std::uint32_t id, float x, float y, float z, float ox, float oy, float hx, float hy, int id0,
                   int id1, int id2, int id3, int id4, int id5, int id6) {
    const float rect[4] = {ox, oy, hx, hy};
    const int ids[7] = {id0, id1, id2, id3, id4, id5, id6};
    if (CUIWindow* w = Window(); w && w->AddUICheckBox(id, x, y, z, rect, ids))
        CheckLooks({id0, id1, id2, id3, id4, id5, id6});
}

// ---- the current control ----

int GetFunctionID(const std::string& declaration) {
    // Gives -1 when there is no window or no such function, and logs either case.
    CUIWindow* w = Window("it returns -1");
    if (!w) return -1;
    const int id = w->GetFunctionID(declaration);
    if (id < 0) LogScriptCallFault("no function '" + declaration + "' in " + w->GetScriptName(), "it returns -1");
    return id;
}
// Sets the high bit: 5 gives 0x80000005, a negative int that MissingLook reads back. -1 already
// has that bit set, so it stays -1, meaning no look.
int DirectPatNo(int pattern) { return static_cast<int>(static_cast<std::uint32_t>(pattern) | 0x80000000u); }
// These setters write the current control's look; without one they only log.
void EnableRendering(bool on) {
    if (CUIRenderInfo* r = Look()) r->rendering = on;
}
void SetOffset(float x, float y, float z) {
    if (CUIRenderInfo* r = Look()) r->SetOffset(x, y, z);
}
void SetScale(float x, float y, float z) {
    if (CUIRenderInfo* r = Look()) r->SetScale(x, y, z);
}
void SetRoll(float yaw, float pitch, float roll) {
    // Converts degrees to radians (pi/180), so 90 becomes about 1.5708.
    constexpr float k = 0.017453292f;
    if (CUIRenderInfo* r = Look()) r->SetRoll(yaw * k, pitch * k, roll * k);
}
void SetColor(float r, float g, float b, float a) {
    if (CUIRenderInfo* info = Look()) info->SetColor(r, g, b, a);
}
// A sheet and pattern that name no part the current control can draw are logged, and set all the same:
// the control shows nothing while that part does not exist. Pattern -1 shows nothing, as ever.
void SetPatNo(std::uint32_t sheet, std::uint32_t pattern) {
    // Pattern 0xFFFFFFFF becomes -1 and is not checked. Only sprite controls are checked, but any
    // control with a look stores the value.
    CUIRenderInfo* r = Look();
    if (!r) return;
    const auto* sprite = dynamic_cast<const CUISpriteControl*>(Control());
    if (sprite && static_cast<std::int32_t>(pattern) != -1) {
        if (const std::string missing = sprite->MissingPart(Window()->GetResources(), static_cast<std::int32_t>(sheet),
                                                            static_cast<std::int32_t>(pattern));
            !missing.empty())
            LogScriptCallFault(missing, "it is set, and shows nothing while that part does not exist");
    }
    // The sheet is stored even when it is logged as missing.
    r->sheet = static_cast<std::int32_t>(sheet);
    r->SetPatNo(static_cast<std::int32_t>(pattern));
}
void SetEnable(bool on) {
    if (IUIControl* c = Control()) c->SetEnable(on);
}
// Both a missing control and a bad index give 0, and each is logged as such.
int GetControlValueInt(std::uint32_t i) {
    IUIControl* c = Control(kReturnsZero);
    return c && ParamIndex(i, kReturnsZero) ? c->GetIntParam(static_cast<int>(i)) : 0;
}
void SetControlValueInt(std::uint32_t i, int v) {
    IUIControl* c = Control();
    if (c && ParamIndex(i)) c->SetIntParam(static_cast<int>(i), v);
}
float GetControlValueFloat(std::uint32_t i) {
    IUIControl* c = Control(kReturnsZero);
    return c && ParamIndex(i, kReturnsZero) ? c->GetFloatParam(static_cast<int>(i)) : 0.0f;
}
void SetControlValueFloat(std::uint32_t i, float v) {
    IUIControl* c = Control();
    if (c && ParamIndex(i)) c->SetFloatParam(static_cast<int>(i), v);
}
// The frame count is left in the look, and the running script is suspended at this call.
void WaitCtrl(int frames) {
    CUIRenderInfo* r = Look();
    if (!r) return;
    r->wait = frames;
    asGetActiveContext()->Suspend();
}
// Only an id that names an existing control is made the current one.
void SetActiveControl(std::uint32_t id) {
    if (CUIWindow* w = Window(); w && ControlById(*w, id)) w->SetActiveControl(id);
}
void SendCommandToNovelSystem(std::uint32_t command) {
    // The command is checked against the range from kCommandSkip to kCommandScrollLogDown before
    // it is sent.
    if (!CNovelSystem::IsCommand(static_cast<std::int32_t>(command))) {
        LogScriptCallFault("no novel-system command " + std::to_string(static_cast<std::int32_t>(command)) +
                           " (they are " + std::to_string(CNovelSystem::kCommandSkip) + " to " +
                           std::to_string(CNovelSystem::kCommandScrollLogDown) + ")");
        return;
    }
    CNovelSystem::GetInstance()->SendCommand(static_cast<std::int32_t>(command));
}
// The play mode (0 normal, 1 automatic, 2 skip), so that a bar's buttons can show the mode that is on.
std::uint32_t GetNovelSystemMode() { return CNovelSystem::GetInstance()->GetMode(); }
// Goes to the current control; for a save-file button this ends its busy state.
void SendSignal(int value) {
    if (IUIControl* c = Control()) c->Signal(value);
}

// ---- the window and the manager ----

void SetWindowPosition(float x, float y, float z) {
    // Every window call here does nothing without a running window.
    if (CUIWindow* w = Window()) w->SetPosition(x, y, z);
}
void CloseUIWindow() {
    if (CUIWindow* w = Window()) w->Close();
}
void CloseAllUIDialog() {
    if (CUIWindowManager* m = Manager()) m->RequestCloseAllDialogs();
}
void OpenChildDialog(const std::string& name) {
    // When PushWindow fails, the message assumes the dialog's script did not build.
    CUIWindowManager* m = Manager();
    if (m && !m->PushWindow(0, name.c_str(), 0, 0, 0, 1))
        LogScriptCallFault("no dialog " + name + " (its script did not build)", "none opens");
}
void SnapNowFrame() { CUSSingleton<CAppCommonInfo>::GetInstance()->RequestSnapshot(); }

// ---- save slots ----

void UpdateSaveDataInfo() { Saves()->Refresh(); }
// An index off the page answers false and is logged.
bool IsExistSaveData(int i) {
    const CSaveDataInfoNode* node = SlotNode(i, kReturnsFalse);
    return node && node->exists;
}
bool IsExistQuickSaveData() { return Saves()->GetQuickNode().exists != 0; }
// The unsigned value is stored as signed.
void SetSaveViewTop(std::uint32_t top) { Saves()->SetViewTop(static_cast<std::int32_t>(top)); }
std::uint32_t GetSaveViewTop() { return static_cast<std::uint32_t>(Saves()->GetViewTop()); }
// Slot view top + i in 32 bits, as a script's numbers wrap (0xFFFFFFFF from the top slot 0 is the quick save).
std::string SlotPath(std::uint32_t i) {
    // With view top 10, i = 3 gives slot 13. With view top 0, i = 0xFFFFFFFF wraps to -1, the
    // quick-save path.
    return GetSavePath(static_cast<std::int32_t>(static_cast<std::uint32_t>(Saves()->GetViewTop()) + i));
}
// "Save", "QuickSave" and "QuickLoad" return nothing to the script; each leaves its outcome here, for
// "GetLastSaveResult", so that the window can tell the player when it failed.
bool g_lastSaveResult = true;
bool GetLastSaveResult() { return g_lastSaveResult; }
// The slot information is refreshed whether or not the save succeeded.
void Save(std::uint32_t i) {
    g_lastSaveResult = CSaveDataManager::SaveToFile(SlotPath(i).c_str());
    Saves()->Refresh();
}
// Loading is deferred: only the path and a pending load command are set. The slot is not checked
// and no result is recorded.
void Load(std::uint32_t i) {
    CNovelSystem::GetInstance()->SetLoadPath(SlotPath(i));
    CNovelSystem::GetInstance()->SetPendingCommand(CNovelSystem::kRequestLoad);
}
// The quick-save node is not refreshed here; QuickLoad refreshes it itself.
void QuickSave() { g_lastSaveResult = CSaveDataManager::SaveToFile(GetSavePath(-1).c_str()); }
// The quick node is refreshed first, so a quick save made this session is seen. When none exists,
// the result becomes false and no load is requested.
void QuickLoad() {
    Saves()->RefreshQuick();
    g_lastSaveResult = Saves()->GetQuickNode().exists != 0;
    if (!g_lastSaveResult) return;
    CNovelSystem::GetInstance()->SetLoadPath(GetSavePath(-1));
    CNovelSystem::GetInstance()->SetPendingCommand(CNovelSystem::kRequestLoad);
}
// Passes straight to the configuration manager.
void SaveConfig() { CConfigDataManager::SaveConfigFile(); }

// ---- controls by id, tabs ----

void EnableControl(std::uint32_t id, bool on) {
    // Acts only on an id that already names a control.
    if (CUIWindow* w = Window(); w && ControlById(*w, id)) w->EnableControl(id, on);
}
// A missing window or control gives false and is logged as such.
bool IsEnableControl(std::uint32_t id) {
    CUIWindow* w = Window(kReturnsFalse);
    return w && ControlById(*w, id, kReturnsFalse) && w->IsEnableControl(id);
}
void EnableRenderingControl(std::uint32_t id, bool on) {
    if (CUIWindow* w = Window(); w && ControlById(*w, id)) w->EnableRenderingControl(id, on);
}
// A new tab takes the next index, which TabExists then accepts.
void AddTabControl() {
    if (CUIWindow* w = Window()) w->AddTabControl();
}
// A control id need not exist yet: a tab may name controls that its window adds later.
void AddControlToTabControl(std::uint32_t tab, std::uint32_t id, std::uint32_t group) {
    // Only the tab must exist; the control id need not.
    if (CUIWindow* w = Window(); w && TabExists(*w, tab)) w->AddControlToTabControl(tab, id, group);
}
void SetActiveGroupTabControl(std::uint32_t tab, std::uint32_t group) {
    if (CUIWindow* w = Window(); w && TabExists(*w, tab)) w->SetActiveGroupTabControl(tab, group);
}

}  // namespace

// The manager is stored on the engine before anything else, so that Manager() can find it. The
// common functions and coroutines are registered before the window functions.
int RegisterUIWindowInterface(asIScriptEngine* engine, CUIWindowManager* manager) {
    engine->SetUserData(manager, kUIManagerUserDataType);
    RegisterCommonScriptInterface(engine);
    RegisterUICoroutine(engine);
    const ScriptFunction functions[] = {
        {"void LoadResource(string &in,string &in)", asFUNCTION(LoadResource)},
        {"void BeginSubButtons()", asFUNCTION(BeginSubButtons)},
        {"void AddSubButtonInfo(int,int,int,float,float,float,float,float,float)", asFUNCTION(AddSubButtonInfo)},
        {"void AddUIImage(uint32,float,float,float,int)", asFUNCTION(AddUIImage)},
        {"void AddUIRenderSourceImage(uint32,float,float,float,int)", asFUNCTION(AddUIRenderSourceImage)},
        {"void AddUIPolygon(uint32,int,float,float,float,float)", asFUNCTION(AddUIPolygon)},
        {"void AddUIText(uint32,float,float,float,uint32,int)", asFUNCTION(AddUIText)},
        {"void AddUIButton(uint32,float,float,float,float,float,float,float,int,int,int,int)", asFUNCTION(AddUIButton)},
        {"void AddUIRadioButton(uint32,float,float,float,uint32,int)", asFUNCTION(AddUIRadioButton)},
        {"void AddUINumberButton(uint32,float,float,float,uint32,int)", asFUNCTION(AddUINumberButton)},
        {"void AddUIEventGroupButton(uint32,float,float,float,int,int)", asFUNCTION(AddUIEventGroupButton)},
        {"void AddUIPopUpButton(uint32,float,float,float,float,float,float,float,float,float,float,float,int,int,int,"
         "int,float,float,float,float,int)",
         asFUNCTION(AddUIPopUpButton)},
        {"void AddUILogVoiceButton(uint32,float,float,float,float,float,float,float,uint32,int,int,int,int)",
         asFUNCTION(AddUILogVoiceButton)},
        {"void AddUISnapImageRender(uint32,float,float,float)", asFUNCTION(AddUISnapImageRender)},
        {"void AddUIThumnailRender(uint32,uint32,float,float,float)", asFUNCTION(AddUIThumnailRender)},
        {"void AddUISaveFileButton(uint32,uint32,float,float,float,float,float,float,float,int,int,int,int,int)",
         asFUNCTION(AddUISaveFileButton)},
        {"void AddUICheckBox(uint32 id,float x,float y,float z,float ox,float oy,float hx,float hy,int id0,int id1,"
         "int id2,int id3,int id4,int id5,int id6)",
         asFUNCTION(AddUICheckBox)},
        {"int GetFunctionID(string &in)", asFUNCTION(GetFunctionID)},
        {"int DirectPatNo(int)", asFUNCTION(DirectPatNo)},
        {"void EnableRendering(bool)", asFUNCTION(EnableRendering)},
        {"void SetOffset(float,float,float)", asFUNCTION(SetOffset)},
        {"void SetScale(float,float,float)", asFUNCTION(SetScale)},
        {"void SetRoll(float,float,float)", asFUNCTION(SetRoll)},
        {"void SetColor(float,float,float,float)", asFUNCTION(SetColor)},
        {"void SetPatNo(uint32,uint32)", asFUNCTION(SetPatNo)},
        {"void SetEnable(bool)", asFUNCTION(SetEnable)},
        {"int GetControlValueInt(uint32)", asFUNCTION(GetControlValueInt)},
        {"void SetControlValueInt(uint32,int)", asFUNCTION(SetControlValueInt)},
        {"float GetControlValueFloat(uint32)", asFUNCTION(GetControlValueFloat)},
        {"void SetControlValueFloat(uint32,float)", asFUNCTION(SetControlValueFloat)},
        {"void WaitCtrl(int)", asFUNCTION(WaitCtrl)},
        {"void SetActiveControl(uint32)", asFUNCTION(SetActiveControl)},
        {"void SendCommandToNovelSystem(uint32)", asFUNCTION(SendCommandToNovelSystem)},
        {"void SendSignal(int)", asFUNCTION(SendSignal)},
        {"void SetWindowPosition(float,float,float)", asFUNCTION(SetWindowPosition)},
        {"void CloseUIWindow()", asFUNCTION(CloseUIWindow)},
        {"void CloseAllUIDialog()", asFUNCTION(CloseAllUIDialog)},
        {"void OpenChildDialog(string &in)", asFUNCTION(OpenChildDialog)},
        {"void SnapNowFrame()", asFUNCTION(SnapNowFrame)},
        {"void UpdateSaveDataInfo()", asFUNCTION(UpdateSaveDataInfo)},
        {"bool IsExistSaveData(int)", asFUNCTION(IsExistSaveData)},
        {"bool IsExistQuickSaveData()", asFUNCTION(IsExistQuickSaveData)},
        {"void SetSaveViewTop(uint32)", asFUNCTION(SetSaveViewTop)},
        {"uint32 GetSaveViewTop()", asFUNCTION(GetSaveViewTop)},
        {"void Save(uint32 i)", asFUNCTION(Save)},
        {"void Load(uint32 i)", asFUNCTION(Load)},
        {"void QuickSave()", asFUNCTION(QuickSave)},
        {"void QuickLoad()", asFUNCTION(QuickLoad)},
        {"void SaveConfig()", asFUNCTION(SaveConfig)},
        {"void ExitGame()", asFUNCTION(ExitGame)},
        {"void ReturnGameStart()", asFUNCTION(ReturnGameStart)},
        {"void EnableControl(uint32,bool)", asFUNCTION(EnableControl)},
        {"bool IsEnableControl(uint32)", asFUNCTION(IsEnableControl)},
        {"void EnableRenderingControl(uint32,bool)", asFUNCTION(EnableRenderingControl)},
        {"void AddTabControl()", asFUNCTION(AddTabControl)},
        {"void AddControlToTabControl(uint32,uint32,uint32)", asFUNCTION(AddControlToTabControl)},
        {"void SetActiveGroupTabControl(uint32,uint32)", asFUNCTION(SetActiveGroupTabControl)},
        // The game's own functions follow the interface's.
        {"bool GetLastSaveResult()", asFUNCTION(GetLastSaveResult)},
        {"uint32 GetNovelSystemMode()", asFUNCTION(GetNovelSystemMode)},
    };
    // The table length must equal kUIWindowFunctionCount, so adding a function means raising that
    // constant too.
    static_assert(sizeof functions / sizeof functions[0] == kUIWindowFunctionCount);
    int registered = 0;
    // A failed declaration is logged and skipped. The count returned lets the caller compare it
    // with kUIWindowFunctionCount.
    for (const ScriptFunction& f : functions) {
        // Every entry is a plain free function, so the C calling convention is used.
        const int r = engine->RegisterGlobalFunction(f.declaration, f.function, asCALL_CDECL);
        if (r >= 0)
            ++registered;
        else
            US_LOG("Failed to register the script declaration %s (%d)\n", f.declaration, r);
    }
    return registered;
}
