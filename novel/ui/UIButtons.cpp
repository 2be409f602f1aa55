// Push buttons, the log-voice button and the button groups.
#include "novel/ui/UIButtons.h"

#include "novel/novel/MessageLog.h"
#include "novel/novel/NovelSystem.h"
#include "novel/render/Renderer.h"
#include "novel/state/GameVariables.h"

using namespace NovelRender;

// ---- push button ----

CUIButton::CUIButton() {
    // Enter handlers come first, then state handlers, each in State order (0 cursor over, 1
    // normal, 2 pressed, 3 disabled), so a state number selects both its handlers and its ids_
    // entry.
    fsm_.Setup(this, {&CUIButton::OnEnter0, &CUIButton::OnEnter1, &CUIButton::OnEnter2, &CUIButton::OnEnter3,
                      &CUIButton::OnState0, &CUIButton::OnState1, &CUIButton::OnState2, &CUIButton::OnState3});
    // The machine is first asked for the normal state.
    fsm_.SetEvent(kNormal);
}

bool CUIButton::Setup(asIScriptContext* context, std::int32_t over, std::int32_t normal, std::int32_t pressed,
                      std::int32_t disabled) {
    // Indexed by State, so Enter(state) starts ids_[state].
    ids_[kCursorOver] = over;
    ids_[kNormal] = normal;
    ids_[kPressed] = pressed;
    ids_[kDisabled] = disabled;
    return SetupSprite(context);
}

void CUIButton::Enter(int state) {
    // Cleared on every entry, so a signal left from an earlier press cannot end the new state.
    signalled_ = false;
    fsm_.SetState(state);
    // Starts the state's look: -1 hides the button, an id with the top bit set shows a direct
    // pattern, and any other id runs a script function.
    context_.Start(ids_[state]);
}

bool CUIButton::TakeClick() {
    // Input bit 0 is the click. taken_ becomes the result of this update, so the window knows the
    // click was used.
    if (!hover_ || !(input_ & 1)) return false;
    fsm_.SetEvent(kPressed);
    taken_ = true;
    return true;
}

// Cursor-over state: losing activity wins over a click, a click presses, and a cursor that has
// left returns the button to normal.
void CUIButton::OnState0() {
    if (!IsActive())
        fsm_.SetEvent(kDisabled);
    else if (!TakeClick() && !hover_)
        fsm_.SetEvent(kNormal);
}

// A click in the frame the cursor arrives presses the button too: were it left untaken, the scene
// below would take it as its own (a click on the message window's bar would advance the text).
void CUIButton::OnState1() {
    if (!IsActive())
        fsm_.SetEvent(kDisabled);
    else if (!TakeClick() && hover_)
        fsm_.SetEvent(kCursorOver);
}

// Pressed until the press's function signals, or until the script guard stops it: a function that will
// never signal leaves the button as it was before the press.
void CUIButton::OnState2() {
    // The look driver reports Stopped when the guard aborted the press's function. Either way the
    // button returns to over or normal by where the cursor is now.
    if (signalled_ || context_.Stopped()) fsm_.SetEvent(hover_ ? kCursorOver : kNormal);
}

void CUIButton::OnState3() {
    // Stays disabled until the control is visible and enabled again.
    if (IsActive()) fsm_.SetEvent(hover_ ? kCursorOver : kNormal);
}

// ---- log-voice button ----

bool CUILogVoiceButton::Update(float x, float y, std::uint32_t input) {
    // Re-evaluated on every update before the state machine steps, so the button enables or
    // disables as soon as the row gains or loses a voice.
    SetEnable(CMessageLogManager::GetInstance()->RowHasVoice(static_cast<std::int32_t>(line_)));
    return CUIButton::Update(x, y, input);
}

void CUILogVoiceButton::OnEnter2() {
    // The pressed look starts first, then the voice plays, once per entry to pressed.
    CUIButton::OnEnter2();
    CNovelSystem::GetInstance()->PlayLogRowVoice(static_cast<std::int32_t>(line_));
}

// ---- groups ----

void CUIBaseGroupButtons::ReleaseResources() {
    sprite_.Release();
    children_.clear();
}

void CUIBaseGroupButtons::AddChild(int lit, int unlit, int value, float x, float y, float rx, float ry, float rw,
                                   float rh) {
    // Child positions and rectangles are relative to the group: HitChild moves the cursor by the
    // group's position before testing.
    auto child = std::make_unique<CChildGroupButton>();
    child->SetPosition(x, y, 0);
    child->SetRect(rx, ry, rw, rh);
    child->litPattern = lit;
    child->unlitPattern = unlit;
    child->SetValue(value);
    children_.push_back(std::move(child));
}

CChildGroupButton* CUIBaseGroupButtons::HitChild(float x, float y) const {
    // A group at (100, 50) tests a cursor at (130, 60) as (30, 10) against each child.
    const float gx = x - position_[0], gy = y - position_[1];
    for (const auto& child : children_)
        if (child->HitTest(gx, gy)) return child.get();
    return nullptr;
}

template <class Click, class Lit>
bool CUIBaseGroupButtons::UpdateChildren(float x, float y, std::uint32_t input, Click onClick, Lit lit) {
    bool taken = false;
    // Only a click on the first child hit counts. The click is taken even when onClick changes
    // nothing.
    if (input & 1) {
        if (CChildGroupButton* child = HitChild(x, y)) {
            onClick(child->GetValue());
            taken = true;
        }
    }
    for (const auto& child : children_) {
        // Every child's look is recomputed each update, after any click; a pattern of -1 hides the
        // child.
        const int pattern = lit(child->GetValue()) ? child->litPattern : child->unlitPattern;
        if (pattern == -1) {
            child->info.rendering = false;
        } else {
            child->info.SetPatNo(pattern);
            child->info.rendering = true;
        }
    }
    return taken;
}

void CUIBaseGroupButtons::Render(const float windowPosition[3], const ResourceList& sheets) {
    if (children_.empty() || !sprite_.IsCreated()) return;
    // Every child is drawn from the first child's sheet, whatever sheet the others name.
    const std::int32_t sheet = children_.front()->info.sheet;
    if (sheet < 0 || static_cast<std::size_t>(sheet) >= sheets.size()) return;
    RenderSystem::CBaseRenderObject* object = sprite_.Object();
    CVSParamInfo* params = sprite_.Params();
    if (!object || !params) return;
    std::uint32_t k = 0;
    for (const auto& child : children_) {
        // Hidden children take no slot, so k counts only drawn children and their registers stay
        // packed.
        if (!child->info.rendering || child->info.pattern == -1) continue;
        const CPartsInfo3* part = FindSheetPart(sheets, sheet, child->info.pattern);
        // Four registers per child from c5; the set holds 256.
        if (!part || 8 + 4 * k >= 256) continue;
        const float rect[4] = {part->g0, part->g1, part->g2, part->g3};
        const float uv[4] = {part->tu0, part->tv0, part->tu1, part->tv1};
        const float* p = child->GetPosition();
        // Per child: rectangle, texture coordinates, a white colour, and the child's position.
        // This is the same c5 to c7 layout DrawPart uses for one sprite, repeated every four
        // registers.
        SetRegister(*params, 5 + 4 * k, rect);
        SetRegister(*params, 6 + 4 * k, uv);
        SetRegister(*params, 7 + 4 * k, 1, 1, 1, 1);
        SetRegister(*params, 8 + 4 * k, p[0], p[1], p[2], 0);
        ++k;
    }
    if (k == 0) return;
    // Four vertices and two triangles per drawn child.
    object->GetModel()->SetData(0, 0, 4 * k, 0, 2 * k);
    object->Stage(0).SetTexture(sheets[sheet]->texture);
    // The group's position plus the window's, with x and y moved by half a pixel as in DrawPart.
    object->position =
        D3DXVECTOR3(position_[0] + windowPosition[0] - 0.5f, position_[1] + windowPosition[1] - 0.5f,
                    position_[2] + windowPosition[2]);
    object->scale = D3DXVECTOR3(1, 1, 1);
    D3DXMatrixIdentity(&object->rotation);
    Queue(layer_, sprite_.Handle());
}

bool CUIGroupButtons::Update(float x, float y, std::uint32_t input) {
    // Read once, before any click is applied, and used for every child's lit test in this update.
    const int current = GetVariableByKind(kind_, index_);
    return UpdateChildren(
        x, y, input, [this](int value) { SetVariableByKind(kind_, index_, value); },
        [this, current](int value) { return check_->Check(value, current); });
}

// Releases the owned context through SetEvent's release path.
CUIEventGroupButtons::~CUIEventGroupButtons() { SetEvent(nullptr, -1, -1); }

void CUIEventGroupButtons::SetEvent(asIScriptContext* context, int clickId, int checkId) {
    // Passing the context already held keeps it. A different one releases the old context,
    // aborting it first if suspended.
    if (context_ != context && context_) {
        if (context_->GetState() == asEXECUTION_SUSPENDED) context_->Abort();
        context_->Release();
    }
    context_ = context;
    clickId_ = clickId;
    checkId_ = checkId;
}

std::uint32_t CUIEventGroupButtons::Call(int id, int value) {
    if (!context_) return 0;
    // A suspended run is abandoned so each call starts the function afresh and runs it to its end.
    if (context_->GetState() == asEXECUTION_SUSPENDED) context_->Abort();
    asIScriptFunction* function = CallableFunction(context_->GetEngine(), id);
    if (!function || context_->Prepare(function) < 0) return 0;
    context_->SetArgDWord(0, static_cast<asDWORD>(value));
    // A function that does not finish gives 0, which the lit test reads as unlit.
    if (ExecuteScriptToEnd(context_) != asEXECUTION_FINISHED) return 0;
    return context_->GetReturnDWord();
}

bool CUIEventGroupButtons::Update(float x, float y, std::uint32_t input) {
    // The check function runs once per child on every update; a click's return value is ignored.
    return UpdateChildren(
        x, y, input, [this](int value) { Call(clickId_, value); },
        [this](int value) { return Call(checkId_, value) == 1; });
}
