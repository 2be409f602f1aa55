// The UI window: opening, the per-frame script slice and control walk, drawing, control creation,
// tab groups and the saved record.
#include "novel/ui/UIWindow.h"

#include "engine/device/AppDeviceInfo.h"
#include "engine/util/USSingleton.h"
#include "novel/ui/UIButtons.h"
#include "novel/ui/UIImageControls.h"
#include "novel/ui/UISaveDataControls.h"
#include "novel/vm/SaveIO.h"

CUIWindow::~CUIWindow() {
    ReleaseAll();
    subButtons_.clear();
    // The base releases the context.
}

void CUIWindow::SetContext(asIScriptContext* context) {
    CDefoASVM::SetContext(context);
    if (!context) return;
    AttachTo(context);
    // Storing the window as user data under kUIWindowUserDataType is what lets FromContext and
    // Running find it from a script call.
    context->SetUserData(this, kUIWindowUserDataType);
}

CUIWindow* CUIWindow::FromContext(asIScriptContext* context) {
    // A context whose user data holds no window gives null here, so window functions called from
    // it find no window.
    return context ? static_cast<CUIWindow*>(context->GetUserData(kUIWindowUserDataType)) : nullptr;
}

// asGetActiveContext gives the context running on this thread, or null outside a script call, so
// this is null when no window script is running.
CUIWindow* CUIWindow::Running() { return FromContext(asGetActiveContext()); }

void CUIWindow::ReleaseAll() {
    controls_.clear();
    // Clearing the list invalidates current_, so it is reset to end and GetCurrentControl then
    // gives null.
    current_ = controls_.end();
    resources_.clear();
    tabs_.clear();
}

void CUIWindow::Open(std::uint32_t id, const std::string& scriptName, asIScriptContext* context,
                     asIScriptModule* module, std::uint32_t layerIndex, float x, float y, float z) {
    id_ = id;
    scriptName_ = scriptName;
    SetModule(module);
    SetLayerIndex(layerIndex);
    SetContext(context);
    SetPosition(x, y, z);
    if (!context) return;
    // A function the script lacks (any of the three is optional) is not prepared: the script engine
    // would log that as an error. The window's execution then runs nothing.
    auto function = [module](const char* declaration) {
        return module ? module->GetFunctionByDecl(declaration) : nullptr;
    };
    // Initialize runs to its end in one go; one that runs too long is stopped, and the log says so.
    if (asIScriptFunction* initialize = function("void Initialize()"); initialize && context->Prepare(initialize) >= 0)
        ExecuteScriptToEnd(context);
    // Update is prepared but not run here: each window Update then runs it one slice at a time.
    if (asIScriptFunction* update = function("void Update()")) context->Prepare(update);
    asIScriptFunction* cleanUp = function("void CleanUp()");
    // CleanUp is kept only by id and prepared later by RunCleanUp, since the context holds Update
    // until then.
    cleanUpId_ = cleanUp ? cleanUp->GetId() : -1;
}

void CUIWindow::LoadResource(const char* imageFile, D3DFORMAT format, const char* partsFile) {
    // A sheet that fails to load is not added, so any later sheets take lower indices in
    // resources_.
    if (std::unique_ptr<ResourceInfo> sheet = ResourceInfo::Create(imageFile, format, partsFile))
        resources_.push_back(std::move(sheet));
}

bool CUIWindow::Update(float x, float y, std::uint32_t input) {
    // Cursor coordinates become window-relative before the controls see them.
    x -= position_[0];
    y -= position_[1];
    // updating_ stays false while the window script runs, so SetActiveControl called from it
    // works; it turns true for the control walk below.
    updating_ = false;
    childRequest_ = false;
    if (asIScriptContext* context = GetContext()) {
        const asEContextState state = context->GetState();
        // Only a prepared or suspended Update runs: once it finishes or is aborted it is not
        // started again.
        if (state == asEXECUTION_PREPARED || state == asEXECUTION_SUSPENDED) ExecuteScriptSlice(context);
    }
    updating_ = true;
    bool taken = false;
    cursorOver_ = false;
    // current_ is the walk's own iterator, so it points at each control while that control
    // updates.
    for (current_ = controls_.begin(); current_ != controls_.end(); ++current_) {
        IUIControl* control = current_->get();
        // Controls hidden by tabs neither update nor count towards cursorOver_.
        if (!IsShownByTabs(control->GetID())) continue;
        cursorOver_ = cursorOver_ || (drawn_ && control->IsUnderCursor(x, y));
        if (control->Update(x, y, input)) {
            // Once one control takes the input, the rest see 0; the list is in rising z, so a
            // lower z gets the input first.
            input = 0;
            taken = true;
        }
    }
    return taken;
}

void CUIWindow::Render() {
    // Drawing follows list order, which is rising z, so a higher z is drawn later.
    if (!drawn_) return;
    for (const std::unique_ptr<IUIControl>& control : controls_) {
        if (IsShownByTabs(control->GetID()) && control->IsVisible()) control->Render(position_, resources_);
    }
}

void CUIWindow::AddControl(std::unique_ptr<IUIControl> control) {
    const float z = control->GetPosition()[2];
    // Insertion goes before the first control with a greater z: adding z 1 to z 0, 1, 1, 2 puts it
    // after both 1s, so equal z keeps the order added.
    auto at = controls_.begin();
    while (at != controls_.end() && !((*at)->GetPosition()[2] > z)) ++at;
    control->SetLayer(layerKey_);
    control->SetEnable(true);
    // current_ moves to the new control, so GetCurrentControl gives it to the script calls that
    // follow.
    current_ = controls_.insert(at, std::move(control));
}

IUIControl* CUIWindow::GetCurrentControl() { return current_ == controls_.end() ? nullptr : current_->get(); }

void CUIWindow::RunCleanUp() {
    asIScriptContext* context = GetContext();
    asIScriptFunction* cleanUp = module_ ? module_->GetEngine()->GetFunctionById(cleanUpId_) : nullptr;
    if (!context || !cleanUp) return;
    // A suspended Update must be aborted before the context can be prepared for CleanUp.
    if (context->GetState() == asEXECUTION_SUSPENDED) context->Abort();
    if (context->Prepare(cleanUp) >= 0) ExecuteScriptToEnd(context);
}

int CUIWindow::GetFunctionID(const std::string& declaration) {
    asIScriptFunction* f = module_ ? module_->GetFunctionByDecl(declaration.c_str()) : nullptr;
    // -1 when the window has no module or no function matches the declaration.
    return f ? f->GetId() : -1;
}

IUIControl* CUIWindow::FindControl(std::uint32_t id) {
    for (const std::unique_ptr<IUIControl>& c : controls_)
        if (c->GetID() == id) return c.get();
    return nullptr;
}

bool CUIWindow::DrawsTextBuffer(std::uint32_t index) const {
    for (const std::unique_ptr<IUIControl>& c : controls_) {
        // Only CUIText controls draw a text buffer; others fail the cast and are passed over.
        const auto* text = dynamic_cast<const CUIText*>(c.get());
        if (text && text->GetTextIndex() == index) return true;
    }
    return false;
}

void CUIWindow::EnableControl(std::uint32_t id, bool enable) {
    if (IUIControl* c = FindControl(id)) c->SetEnable(enable);
}

bool CUIWindow::IsEnableControl(std::uint32_t id) {
    IUIControl* c = FindControl(id);
    // An unknown id reads as not enabled.
    return c && c->IsActive();
}

void CUIWindow::EnableRenderingControl(std::uint32_t id, bool visible) {
    if (IUIControl* c = FindControl(id)) c->SetVisible(visible);
}

void CUIWindow::SetActiveControl(std::uint32_t id) {
    // During the control walk current_ is the loop iterator, so moving it here would skip or
    // repeat controls; the call is ignored then.
    if (updating_) return;
    for (auto it = controls_.begin(); it != controls_.end(); ++it) {
        if ((*it)->GetID() == id) {
            current_ = it;
            return;
        }
    }
}

void CUIWindow::Save(USLib::binary_ostream<256>& out) {
    SaveIO::WriteU32(out, id_);
    SaveIO::WriteString(out, scriptName_);
    const std::uint8_t drawn = drawn_ ? 1 : 0;
    out.Write(&drawn, 1);
    // The record is id, name, one drawn byte, the position as 12 bytes and the layer index; a
    // reader must take them in this order.
    out.Write(position_, 12);
    SaveIO::WriteU32(out, layerIndex_);
}

// ---- tabs ----

void CUIWindow::AddControlToTabControl(std::uint32_t tab, std::uint32_t controlId, std::uint32_t group) {
    // An out-of-range tab index is ignored.
    if (tab < tabs_.size()) tabs_[tab]->SetGroup(controlId, group);
}

void CUIWindow::SetActiveGroupTabControl(std::uint32_t tab, std::uint32_t group) {
    if (tab < tabs_.size()) tabs_[tab]->SetActiveGroup(group);
}

bool CUIWindow::IsShownByTabs(std::uint32_t controlId) const {
    for (const auto& tab : tabs_) {
        if (tab->Empty()) continue;
        // The first non-empty tab that holds the control decides: mapped to group 2 while group 1
        // is active, it is hidden. A control no tab holds is shown.
        if (const std::uint32_t* group = tab->FindGroup(controlId)) return *group == tab->GetActiveGroup();
    }
    return true;
}

// ---- control creation ----

asIScriptContext* CUIWindow::NewControlContext() {
    // Without a window context the control's Setup receives a null context.
    asIScriptContext* own = GetContext();
    if (!own) return nullptr;
    asIScriptContext* context = own->GetEngine()->CreateContext();
    if (context) CopyUIUserData(own, context);
    return context;
}

void CUIWindow::Place(std::unique_ptr<IUIControl> control, std::uint32_t id, const float* position) {
    control->SetID(id);
    // A null position leaves the control where its Setup put it, as with the polygon's rectangle.
    if (position) control->SetPosition(position[0], position[1], position[2]);
    AddControl(std::move(control));
}

bool CUIWindow::AddUIImage(std::uint32_t id, float x, float y, float z, int look) {
    const float p[3] = {x, y, z};
    auto image = std::make_unique<CUIImage>();
    // When Setup fails the control is not added and the window's list is unchanged.
    if (!image->Setup(NewControlContext(), look)) return false;
    Place(std::move(image), id, p);
    return true;
}

bool CUIWindow::AddUIRenderSourceImage(std::uint32_t id, float x, float y, float z, int look) {
    const float p[3] = {x, y, z};
    auto image = std::make_unique<UIRenderSourceImage>();
    if (!image->Setup(NewControlContext(), look)) return false;
    Place(std::move(image), id, p);
    return true;
}

bool CUIWindow::AddUIPolygon(std::uint32_t id, int look, float x, float y, float w, float h) {
    auto polygon = std::make_unique<CUIPolygon>();
    if (!polygon->Setup(NewControlContext(), look, x, y, w, h)) return false;
    Place(std::move(polygon), id, nullptr);
    return true;
}

bool CUIWindow::AddUIText(std::uint32_t id, float x, float y, float z, std::uint32_t text, int look) {
    const float p[3] = {x, y, z};
    auto control = std::make_unique<CUIText>();
    if (!control->Setup(text, NewControlContext(), look)) return false;
    Place(std::move(control), id, p);
    return true;
}

bool CUIWindow::AddUIButton(std::uint32_t id, float x, float y, float z, const float rect[4], const int ids[4]) {
    const float p[3] = {x, y, z};
    auto b = std::make_unique<CUIButton>();
    if (!b->Setup(NewControlContext(), ids[0], ids[1], ids[2], ids[3])) return false;
    b->SetRect(rect[0], rect[1], rect[2], rect[3]);
    Place(std::move(b), id, p);
    return true;
}

bool CUIWindow::AddUILogVoiceButton(std::uint32_t id, float x, float y, float z, const float rect[4],
                                    std::uint32_t line, const int ids[4]) {
    const float p[3] = {x, y, z};
    auto b = std::make_unique<CUILogVoiceButton>();
    if (!b->Setup(NewControlContext(), ids[0], ids[1], ids[2], ids[3])) return false;
    b->SetRect(rect[0], rect[1], rect[2], rect[3]);
    b->SetLine(line);
    Place(std::move(b), id, p);
    return true;
}

void CUIWindow::AddGroup(std::unique_ptr<CUIBaseGroupButtons> group, std::uint32_t id, const float position[3]) {
    // The raw pointer stays valid after the move, since the window's list then owns the group.
    CUIBaseGroupButtons* g = group.get();
    // Every group takes all entries of subButtons_; the list is not cleared here.
    for (const SubButtonInfo& s : subButtons_) g->AddChild(s.lit, s.unlit, s.value, s.x, s.y, s.rx, s.ry, s.rw, s.rh);
    Place(std::move(group), id, position);
    // One step with no input and the cursor at 0, 0 runs before the group's first frame.
    g->Update(0, 0, 0);
}

bool CUIWindow::AddVariableGroup(std::uint32_t id, const float position[3], std::uint32_t kind, int index,
                                 std::unique_ptr<ICheckValueFunctor> check) {
    auto g = std::make_unique<CUIGroupButtons>(std::move(check));
    if (!g->Setup()) return false;
    g->SetVariable(static_cast<int>(kind), index);
    AddGroup(std::move(g), id, position);
    return true;
}

bool CUIWindow::AddUIRadioButton(std::uint32_t id, float x, float y, float z, std::uint32_t kind, int index) {
    const float p[3] = {x, y, z};
    return AddVariableGroup(id, p, kind, index, std::make_unique<RadioCheckValueFunctor>());
}

bool CUIWindow::AddUINumberButton(std::uint32_t id, float x, float y, float z, std::uint32_t kind, int index) {
    const float p[3] = {x, y, z};
    return AddVariableGroup(id, p, kind, index, std::make_unique<NumberCheckValueFunctor>());
}

bool CUIWindow::AddUIEventGroupButton(std::uint32_t id, float x, float y, float z, int clickId, int checkId) {
    const float p[3] = {x, y, z};
    auto g = std::make_unique<CUIEventGroupButtons>();
    if (!g->Setup()) return false;
    // The group's functions run without a window: window functions do nothing there.
    asIScriptContext* own = GetContext();
    // With no window context the group receives a null context.
    g->SetEvent(own ? own->GetEngine()->CreateContext() : nullptr, clickId, checkId);
    AddGroup(std::move(g), id, p);
    return true;
}

bool CUIWindow::AddUIPopUpButton(std::uint32_t id, float x, float y, float z, const float rect[4], const float area[4],
                                 const int ids[4], const float offsets[4], int duration) {
    const float p[3] = {x, y, z};
    auto b = std::make_unique<CUIPopUpButton>();
    // The offsets are the open x, y followed by the closed x, y.
    if (!b->Setup(NewControlContext(), ids[0], ids[1], ids[2], ids[3], offsets[0], offsets[1], offsets[2], offsets[3],
                  duration))
        return false;
    b->SetRect(rect[0], rect[1], rect[2], rect[3]);
    // The area comes as left, top, width, height: 10, 20, 100, 30 becomes 10, 20, 110, 50.
    b->SetPopUpRect(area[0], area[1], area[0] + area[2], area[1] + area[3]);
    Place(std::move(b), id, p);
    return true;
}

bool CUIWindow::AddUISnapImageRender(std::uint32_t id, float x, float y, float z) {
    const float p[3] = {x, y, z};
    auto image = std::make_unique<CUISaveDataSnapImage>();
    if (!image->Setup()) return false;
    Place(std::move(image), id, p);
    return true;
}

bool CUIWindow::AddUIThumnailRender(std::uint32_t id, std::uint32_t slot, float x, float y, float z) {
    const float p[3] = {x, y, z};
    auto thumbnail = std::make_unique<CUISaveDataThumbnail>();
    if (!thumbnail->Setup(static_cast<std::int32_t>(slot))) return false;
    Place(std::move(thumbnail), id, p);
    return true;
}

bool CUIWindow::AddUISaveFileButton(std::uint32_t id, std::uint32_t slot, float x, float y, float z,
                                    const float rect[4], const int ids[5]) {
    const float p[3] = {x, y, z};
    auto b = std::make_unique<CUISaveFileButton>();
    if (!b->Setup(static_cast<std::int32_t>(slot), NewControlContext(), ids[0], ids[1], ids[2], ids[3], ids[4]))
        return false;
    b->SetRect(rect[0], rect[1], rect[2], rect[3]);
    Place(std::move(b), id, p);
    return true;
}

bool CUIWindow::AddUICheckBox(std::uint32_t id, float x, float y, float z, const float rect[4], const int ids[7]) {
    const float p[3] = {x, y, z};
    auto b = std::make_unique<CUICheckBox>();
    if (!b->Setup(NewControlContext())) return false;
    b->SetRect(rect[0], rect[1], rect[2], rect[3]);
    // ids 0 to 4 are the five looks, 5 the check function and 6 the click function.
    for (int i = 0; i < 5; ++i) b->SetStateId(i, ids[i]);
    b->SetFunction(0, ids[5]);
    b->SetFunction(1, ids[6]);
    Place(std::move(b), id, p);
    return true;
}
