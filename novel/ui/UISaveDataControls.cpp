// Save-file buttons, thumbnails and the snapshot image.
#include "novel/ui/UISaveDataControls.h"

#include "novel/render/Renderer.h"

using namespace NovelRender;

// A function-local static that starts at -1. Save-file buttons write it while hovered, and the
// snapshot image reads it and resets it to -1.
int& HoveredSaveSlot() {
    static int slot = -1;
    return slot;
}

// The quick-save node is taken by reference, so slot -1 always gives a node. Any other slot can
// give null from GetNode.
CSaveDataInfoNode* SaveSlotNode(std::int32_t slot) {
    CSaveDataManager* saves = CSaveDataManager::GetInstance();
    return slot == -1 ? &saves->GetQuickNode() : saves->GetNode(slot);
}

// ---- save-file button ----

bool CUISaveFileButton::Setup(std::int32_t slot, asIScriptContext* context, std::int32_t empty, std::int32_t emptyOver,
                              std::int32_t used, std::int32_t usedOver, std::int32_t pressed) {
    // The ids are kept in look order, so Update can index them as hover (1) plus used (2), with 4
    // for pressed. Setting shown_ to -1 makes the first Update start a look.
    slot_ = slot;
    const std::int32_t ids[5] = {empty, emptyOver, used, usedOver, pressed};
    std::copy(ids, ids + 5, ids_);
    shown_ = -1;
    // Both the look's sprite and the digit sprite must be built; either failing returns false.
    if (!SetupSprite(context) || !characters_.Create(1)) return false;
    CVSParamInfo& params = *characters_.Params();
    // Register 7+4k of each of the 17 digit slots (7, 11, ..., 71) is set to 1s once here. Render
    // fills registers 5, 6 and 8 of each slot and never writes 7.
    for (std::uint32_t k = 0; k < 17; ++k) SetRegister(params, 7 + 4 * k, 1, 1, 1, 1);
    return true;
}

// The look index is worked out only while the button is not busy. Hovering a used slot gives 1+2 =
// 3, and the look is restarted only when the index changes.
bool CUISaveFileButton::Update(float x, float y, std::uint32_t input) {
    const bool hit = HitTest(x, y);
    const bool click = hit && (input & 1);
    if (!busy_) {
        int look = 0;
        if (hit) {
            look = 1;
            // While hovered, the slot is written on every update, so the snapshot image follows
            // the last button under the cursor.
            HoveredSaveSlot() = slot_;
        }
        const CSaveDataInfoNode* node = SaveSlotNode(slot_);
        if (node && node->exists) look += 2;
        if (look != shown_) {
            context_.Start(ids_[look]);
            shown_ = look;
        }
        // On a click, the pressed look replaces the one just chosen, the slot number goes in as
        // argument 0 of the context's function, and the button stays busy until Signal.
        if (click) {
            // The pressed look is now the one shown, so that once the button is signalled the
            // next update brings back the look of the slot and the cursor.
            context_.Start(ids_[4]);
            shown_ = 4;
            if (asIScriptContext* c = context_.GetContext()) c->SetArgDWord(0, static_cast<asDWORD>(slot_));
            busy_ = true;
        }
    }
    // The context is stepped every frame, whether the button is busy or not.
    context_.Update();
    return click;
}

// A hidden look or pattern -1 hides the digits as well as the look.
void CUISaveFileButton::Render(const float windowPosition[3], const ResourceList& sheets) {
    if (!info_.rendering || info_.pattern == -1) return;
    const float p[3] = {position_[0] + windowPosition[0], position_[1] + windowPosition[1],
                        position_[2] + windowPosition[2]};
    const CSaveDataInfoNode* node = SaveSlotNode(slot_);
    RenderSystem::CBaseRenderObject* object = characters_.Object();
    CVSParamInfo* params = characters_.Params();
    // The sheet number must index the window's sheet list before any digit is drawn from it.
    const bool haveSheet = info_.sheet >= 0 && static_cast<std::size_t>(info_.sheet) < sheets.size();
    if (node && object && params && haveSheet) {
        const CSaveDataManager* saves = CSaveDataManager::GetInstance();
        // Digit positions run from first to last. A used normal slot gives 0 to 16 (17 digits), an
        // empty one 0 to 2, a used quick save 3 to 16 (14 digits), and an empty quick save none,
        // since first equals last.
        const std::uint32_t first = node->slot == -1 ? 3 : 0, last = node->exists ? 17 : 3;
        std::uint32_t k = 0;
        for (std::uint32_t i = first; i < last; ++i) {
            // Each digit code maps to a pattern and then to a part on the button's sheet. A
            // missing part is skipped without using a register slot, so k counts only the digits
            // actually drawn.
            const std::uint32_t code = static_cast<std::uint32_t>(node->GetDigit(i));
            const CPartsInfo3* part =
                FindSheetPart(sheets, info_.sheet, static_cast<std::int32_t>(saves->GetDigitPattern(code)));
            if (!part) continue;
            const float rect[4] = {part->g0, part->g1, part->g2, part->g3};
            const float uv[4] = {part->tu0, part->tv0, part->tu1, part->tv1};
            const float* at = saves->GetDigitLayout(i);
            // Each drawn digit k fills registers 5+4k (rectangle), 6+4k (texture coordinates) and
            // 8+4k (layout position, with w set to 0).
            SetRegister(*params, 5 + 4 * k, rect);
            SetRegister(*params, 6 + 4 * k, uv);
            SetRegister(*params, 8 + 4 * k, at[0], at[1], at[2], 0);
            ++k;
        }
        if (k > 0) {
            // Each digit takes four vertices and two triangles: 17 digits give 68 vertices and 34
            // triangles. With no digit drawn, the digit object is not queued.
            object->GetModel()->SetData(0, 0, 4 * k, 0, 2 * k);
            object->Stage(0).SetTexture(sheets[info_.sheet]->texture);
            object->position = D3DXVECTOR3(p[0] - 0.5f, p[1] - 0.5f, p[2]);
            object->scale = D3DXVECTOR3(1, 1, 1);
            D3DXMatrixIdentity(&object->rotation);
            Queue(layer_, characters_.Handle());
        }
    }
    // The button's own look is drawn whether or not any digits were queued.
    sprite_.Draw(p, info_, sheets, layer_);
}

// ---- thumbnails ----

bool CUISaveDataThumbnail::Setup(std::int32_t slot) {
    // The thumbnail sprite is made with 0 where the button's digit sprite uses 1, and register 7
    // is set to 1s once.
    slot_ = slot;
    if (!sprite_.Create(0)) return false;
    SetRegister(*sprite_.Params(), 7, 1, 1, 1, 1);
    return true;
}

// Draws nothing for a missing or empty slot, or while the sprite has no object or registers. The
// node supplies the rectangle, texture coordinates and texture; scale and rotation are not set
// here.
void CUISaveDataThumbnail::Render(const float windowPosition[3], const ResourceList&) {
    CSaveDataInfoNode* node = Node();
    RenderSystem::CBaseRenderObject* object = sprite_.Object();
    CVSParamInfo* params = sprite_.Params();
    if (!node || !node->exists || !object || !params) return;
    SetRegister(*params, 5, node->quad);
    SetRegister(*params, 6, node->uv);
    object->Stage(0).SetTexture(node->thumbnailTexture);
    object->position = D3DXVECTOR3(position_[0] + windowPosition[0] - 0.5f, position_[1] + windowPosition[1] - 0.5f,
                                   position_[2] + windowPosition[2]);
    Queue(layer_, sprite_.Handle());
}

// Takes the hovered slot and resets it to -1, so the image keeps showing the last hovered slot
// after the cursor leaves. If more than one snapshot image exists, only the first one updated
// after a hover receives it.
bool CUISaveDataSnapImage::Update(float, float, std::uint32_t) {
    if (HoveredSaveSlot() != -1) {
        slot_ = HoveredSaveSlot();
        HoveredSaveSlot() = -1;
    }
    return false;
}
