// The novel machine's opcodes 61-142 about text, voice, windows and game state.
#include "novel/vm/VCPUNovel.h"

#include "engine/util/USLogManager.h"
#include "novel/novel/NovelSystem.h"
#include "novel/state/ConfigDataManager.h"
#include "novel/state/SnapImage.h"
#include "novel/ui/UIScriptInterface.h"
#include "novel/vm/SaveIO.h"
#include "novel/vm/VCOpcodes.h"

// Builds the opcode-to-handler table for 61-142. Opcodes 64 and 65 share OpClearInterrupt, and
// 94-96 are registered here beside the picture opcodes. The opcodes the two helpers register at
// the end are not listed here.
CVCPUNovel::CVCPUNovel() {
    struct Entry {
        uint32_t opcode;
        void (CVCPUNovel::*handler)();
    };
    const Entry entries[] = {
        {61, &CVCPUNovel::OpSetWaitFrames},
        {62, &CVCPUNovel::OpSetWaitFlags},
        {63, &CVCPUNovel::OpSetInterrupt},
        {64, &CVCPUNovel::OpClearInterrupt},
        {65, &CVCPUNovel::OpClearInterrupt},
        {66, &CVCPUNovel::OpSendCommand},
        {67, &CVCPUNovel::OpSetDialog1},
        {68, &CVCPUNovel::OpDisableDialog1},
        {69, &CVCPUNovel::OpSetDialog2},
        {70, &CVCPUNovel::OpDisableDialog2},
        {71, &CVCPUNovel::OpSetDialog3},
        {72, &CVCPUNovel::OpDisableDialog3},
        {73, &CVCPUNovel::OpSetFeatureMask},
        {74, &CVCPUNovel::OpExitGame},
        {75, &CVCPUNovel::OpReturnGameStart},
        {76, &CVCPUNovel::OpCancelModes},
        {77, &CVCPUNovel::OpSaveConfig},
        {78, &CVCPUNovel::OpSetCodeReaded},
        {79, &CVCPUNovel::OpJumpIfCodeReaded},
        {80, &CVCPUNovel::OpJumpIfCodeNotReaded},
        {81, &CVCPUNovel::OpClearMessageLog},
        {82, &CVCPUNovel::OpClearSnapPicture},
        {83, &CVCPUNovel::OpSetSnapPicture},
        {84, &CVCPUNovel::OpOpenUIWindow},
        {85, &CVCPUNovel::OpCloseUIWindow},
        {86, &CVCPUNovel::OpSetUIWindowPosition},
        {87, &CVCPUNovel::OpSetDialogScriptName},
        {94, &CVCPUNovel::OpSetCGShown},
        {95, &CVCPUNovel::OpJumpIfCGShown},
        {96, &CVCPUNovel::OpJumpIfCGNotShown},
        {99, &CVCPUNovel::OpMessage},
        {100, &CVCPUNovel::OpClearMessage},
        {101, &CVCPUNovel::OpSkipWord},
        {102, &CVCPUNovel::OpSetMessageNumber},
        {103, &CVCPUNovel::OpSetMessageReaded},
        {104, &CVCPUNovel::OpJumpIfMessageReaded},
        {105, &CVCPUNovel::OpJumpIfMessageNotReaded},
        {106, &CVCPUNovel::OpSetTextBufferString},
        {107, &CVCPUNovel::OpClearTextBuffer},
        {108, &CVCPUNovel::OpSetTextBufferRenderingCharCnt},
        {109, &CVCPUNovel::OpAddTextBufferRenderingCharCnt},
        {110, &CVCPUNovel::OpSetTextBufferAllRendering},
        {111, &CVCPUNovel::OpPlayVoice},
        {112, &CVCPUNovel::OpStopVoice},
        {142, &CVCPUNovel::OpSetMovieName},
    };
    // Each handler is a member of this class, so it is cast to the base machine's Handler type
    // before registration.
    for (const Entry& e : entries) RegisterOpcode(e.opcode, static_cast<Handler>(e.handler));
    RegisterPictureOpcodes();
    RegisterDirectionOpcodes();
}

// The stream order is base state, waitFrames_, messageNumber_, waitFlags_, which differs from the
// declaration order. Load must read the words in exactly this order.
void CVCPUNovel::Save(USLib::binary_ostream<256>& out) {
    CBaseAppVCPU::Save(out);
    SaveIO::WriteU32(out, waitFrames_);
    SaveIO::WriteU32(out, messageNumber_);
    SaveIO::WriteU32(out, waitFlags_);
}

void CVCPUNovel::Load(USLib::binary_istream& in, uint32_t version) {
    CBaseAppVCPU::Load(in, version);
    waitFrames_ = SaveIO::ReadU32(in);
    messageNumber_ = SaveIO::ReadU32(in);
    waitFlags_ = SaveIO::ReadU32(in);
    // After a restore the scene logs its unreadable messages afresh, as it would after SetCode.
    ForgetLoggedMessages();
}

void CVCPUNovel::SetCode(VirtualCodePtr code) {
    CVCPUBaseNovel::SetCode(std::move(code));
    // A new code means a new scene, so the once-per-scene and once-per-place logs start empty.
    ForgetLoggedMessages();
}

const std::string& CVCPUNovel::GetCurrentCodeName() const {
    // The cursor holds the code, so its name outlives this call: no copy is made each time the
    // waiting scene asks whether its message was read.
    static const std::string none;
    // With no code running, a reference to a function-local static empty string is returned, so
    // callers never hold a dangling reference.
    const VirtualCodePtr code = GetCurrentCode();
    return code ? code->GetName() : none;
}

void CVCPUNovel::LogUnmade(const std::string& what) { LogFault(NovelRender::Unmade(what)); }

void CVCPUNovel::LogFault(const std::string& fault, const char* outcome) { LogAtInstruction(fault + "; " + outcome); }

// Shorthand for the singletons the handlers below act on; each call fetches the instance again.
static CNovelSystem& Novel() { return *CNovelSystem::GetInstance(); }
static CReadedFlagManager& Readed() { return CConfigDataManager::GetInstance()->GetReadedFlags(); }
static CCGShownFlagsManager& CGShown() { return CConfigDataManager::GetInstance()->GetCGShownFlags(); }

void CVCPUNovel::OpSetWaitFrames() { waitFrames_ = cursor_.ReadInt(); }
void CVCPUNovel::OpSetWaitFlags() { waitFlags_ = cursor_.ReadInt(); }
// The operand is the code position the interrupt routine starts at; the cursor keeps it until
// opcode 64 or 65 clears it.
void CVCPUNovel::OpSetInterrupt() { cursor_.SetInterrupt(cursor_.ReadInt()); }
void CVCPUNovel::OpClearInterrupt() { cursor_.ClearInterrupt(); }
// The operand word is passed on reinterpreted as a signed command number.
void CVCPUNovel::OpSendCommand() { Novel().SendCommand(static_cast<int32_t>(cursor_.ReadInt())); }
// Opcodes 67, 69 and 71 fill dialog slots 0, 1 and 2; 68, 70 and 72 disable the same slots.
void CVCPUNovel::OpSetDialog1() { Novel().SetDialog(0, ReadString()); }
void CVCPUNovel::OpDisableDialog1() { Novel().DisableDialog(0); }
void CVCPUNovel::OpSetDialog2() { Novel().SetDialog(1, ReadString()); }
void CVCPUNovel::OpDisableDialog2() { Novel().DisableDialog(1); }
void CVCPUNovel::OpSetDialog3() { Novel().SetDialog(2, ReadString()); }
void CVCPUNovel::OpDisableDialog3() { Novel().DisableDialog(2); }
void CVCPUNovel::OpSetFeatureMask() { Novel().SetFeatureMask(cursor_.ReadInt()); }

void CVCPUNovel::OpExitGame() { ExitGame(); }

void CVCPUNovel::OpReturnGameStart() { ReturnGameStart(); }

// Bit 0 of the mask cancels skip mode and bit 1 cancels auto mode. For example, mask 1 in auto
// mode changes nothing, while mask 3 in auto mode returns to normal mode.
void CVCPUNovel::OpCancelModes() {
    uint32_t mask = cursor_.ReadInt();
    uint32_t mode = Novel().GetMode();
    if (((mask & 1) && mode == CNovelSystem::kSkip) || ((mask & 2) && mode == CNovelSystem::kAuto)) {
        Novel().SetNormalMode();
    }
}

void CVCPUNovel::OpSaveConfig() { CConfigDataManager::SaveConfigFile(); }
// Marks the innermost running code file as read, under the name GetCurrentCodeName returns.
void CVCPUNovel::OpSetCodeReaded() { Readed().SetReaded(GetCurrentCodeName()); }

void CVCPUNovel::OpJumpIfCodeReaded() {
    // The name is fetched into a local before the target word, because the order in which function
    // arguments are evaluated is unspecified. The target is always consumed; JumpIf seeks only
    // when the condition holds, otherwise execution falls through.
    const char* name = ReadString();
    JumpIf(Readed().IsReaded(name), cursor_.ReadInt());
}

void CVCPUNovel::OpJumpIfCodeNotReaded() {
    const char* name = ReadString();
    JumpIf(!Readed().IsReaded(name), cursor_.ReadInt());
}

void CVCPUNovel::OpClearMessageLog() { CMessageLogManager::GetInstance()->Clear(); }

void CVCPUNovel::OpClearSnapPicture() { CSnapImage::GetInstance()->ClearFromFile(); }
void CVCPUNovel::OpSetSnapPicture() { CSnapImage::GetInstance()->CreateImage(ReadString()); }

// UI-window opcodes: operands decoded; the window manager takes them once it exists in this build.
void CVCPUNovel::OpOpenUIWindow() {
    // Operands are fetched in layout order (id, name, x, y, z, layer). The name is copied into a
    // std::string so it can be joined into the fault text.
    const uint32_t id = cursor_.ReadInt();
    const std::string name = ReadString();
    const float x = cursor_.ReadFloat();
    const float y = cursor_.ReadFloat();
    const float z = cursor_.ReadFloat();
    const uint32_t layer = cursor_.ReadInt();
    if (!Novel().GetWindowManager().OpenResidentWindow(id, name.c_str(), x, y, z, layer))
        LogFault("no UI window " + std::to_string(id) + " opened (" + name + " did not build)");
}

// A window id that names no open window is logged.
CUIWindow* CVCPUNovel::FindWindowOrLog(uint32_t id) {
    // Both close and reposition go through this lookup, so an unknown id is logged the same way
    // for each.
    CUIWindow* window = Novel().GetWindowManager().FindWindow(id);
    if (!window) LogFault("no UI window " + std::to_string(id) + " (none is open)");
    return window;
}

void CVCPUNovel::OpCloseUIWindow() {
    const uint32_t id = cursor_.ReadInt();
    // CloseWindow is reached only for an id FindWindowOrLog found; otherwise the fault is already
    // logged.
    if (FindWindowOrLog(id)) Novel().GetWindowManager().CloseWindow(id);
}

void CVCPUNovel::OpSetUIWindowPosition() {
    const uint32_t id = cursor_.ReadInt();
    const float x = cursor_.ReadFloat();
    const float y = cursor_.ReadFloat();
    const float z = cursor_.ReadFloat();
    // The three floats are read before the lookup, so an unknown window still consumes its
    // operands.
    if (CUIWindow* window = FindWindowOrLog(id)) window->SetPosition(x, y, z);
}

void CVCPUNovel::OpSetDialogScriptName() { Novel().SetDialogScriptName(ReadString()); }
void CVCPUNovel::OpSetCGShown() { CGShown().SetShown(ReadString()); }

void CVCPUNovel::OpJumpIfCGShown() {
    const char* name = ReadString();
    JumpIf(CGShown().IsShown(name), cursor_.ReadInt());
}

void CVCPUNovel::OpJumpIfCGNotShown() {
    const char* name = ReadString();
    JumpIf(!CGShown().IsShown(name), cursor_.ReadInt());
}

void CVCPUNovel::OpMessage() {
    // Operands arrive as speaker name, voice key, voice file, then text. ShowMessage takes them as
    // text, voice key, name, voice file.
    const char* name = ReadString();
    const char* voiceKey = ReadString();
    const char* voiceFile = ReadString();
    const char* text = ReadString();
    Novel().ShowMessage(text, voiceKey, name, voiceFile);
    // Runs after ShowMessage, since the count of characters not shown is only known once the
    // message is laid out.
    CheckMessageShows();
}

void CVCPUNovel::CheckMessageShows() {
    // windowlessLogged_ makes this fire once per scene, until SetCode or Load clears it.
    if (!windowlessLogged_ && !Novel().IsMessageWindowOpen()) {
        windowlessLogged_ = true;
        LogAtInstruction("a message with no message window open");
    }
    const uint32_t notShown = Novel().GetMessageNotShownCount();
    // set::insert's second member is true only the first time a place is added, so each long
    // message is logged once per scene.
    if (notShown && longMessages_.insert(DescribeLastInstruction()).second)
        LogAtInstruction("a message longer than its message window holds: the last " + std::to_string(notShown) +
                         " of its characters are not shown");
}

void CVCPUNovel::OpClearMessage() { Novel().ClearMessageWindow(); }
// Consumes one operand word and has no other effect.
void CVCPUNovel::OpSkipWord() { cursor_.ReadInt(); }

void CVCPUNovel::OpSetMessageNumber() {
    // The number is kept for opcode 103 and for saving, and is also passed to the novel system's
    // counter.
    messageNumber_ = cursor_.ReadInt();
    Novel().SetMessageCounter(messageNumber_);
}

// Records the pair (current code name, the last number set by opcode 102).
void CVCPUNovel::OpSetMessageReaded() { Readed().SetMessageReaded(GetCurrentCodeName(), messageNumber_); }

void CVCPUNovel::OpJumpIfMessageReaded() {
    // Unlike opcode 103, the message number here is an explicit operand, not messageNumber_.
    uint32_t n = cursor_.ReadInt();
    JumpIf(Readed().IsMessageReaded(GetCurrentCodeName(), n), cursor_.ReadInt());
}

void CVCPUNovel::OpJumpIfMessageNotReaded() {
    uint32_t n = cursor_.ReadInt();
    JumpIf(!Readed().IsMessageReaded(GetCurrentCodeName(), n), cursor_.ReadInt());
}

CStringRenderTexture* CVCPUNovel::TextBufferFor(uint32_t index) {
    CStringRenderTexture* buffer = Novel().GetTextBuffers().Get(index);
    // The fault names the text-buffer kind and the index, for example "<kind> 3".
    if (!buffer) LogUnmade(std::string(NovelRender::kTextBuffer) + " " + std::to_string(index));
    return buffer;
}

// How SetTextBufferString breaks its text into lines: not at all, by the word-wrap rules alone, or as
// the message window does.
enum TextWrap : uint32_t { kWrapNone = 0, kWrapWords = 1, kWrapMessage = 2 };

void CVCPUNovel::OpSetTextBufferString() {
    // All three operands are fetched before the lookup, so an unknown buffer still consumes them.
    uint32_t index = cursor_.ReadInt();
    const char* text = ReadString();
    uint32_t wrap = cursor_.ReadInt();
    CStringRenderTexture* buffer = TextBufferFor(index);
    if (!buffer) return;
    // Drawing is bracketed by CreateDC and DeleteDC. ClearTexture erases the previous string
    // before the new one is drawn in white (255, 255, 255).
    buffer->CreateDC();
    buffer->ClearTexture();
    std::string shown;
    if (wrap == kWrapNone) shown = text;
    // The qualified name calls CWordWrapManager's own WrapText, without virtual dispatch to any
    // override.
    if (wrap == kWrapWords) shown = Novel().GetWordWrap().CWordWrapManager::WrapText(text);
    // Message-style wrapping goes through the novel system, so the text breaks where the message
    // window would break it.
    if (wrap == kWrapMessage) shown = Novel().WrapMessageText(text);
    buffer->SetString(shown.c_str(), 255, 255, 255);
    buffer->DeleteDC();
}

void CVCPUNovel::OpClearTextBuffer() {
    CStringRenderTexture* buffer = TextBufferFor(cursor_.ReadInt());
    if (!buffer) return;
    buffer->CreateDC();
    // The layout is reset as well as the pixels, unlike SetTextBufferString, which only clears the
    // texture.
    buffer->ResetLayout();
    buffer->ClearTexture();
    buffer->DeleteDC();
}

void CVCPUNovel::OpSetTextBufferRenderingCharCnt() {
    uint32_t index = cursor_.ReadInt();
    uint32_t count = cursor_.ReadInt();
    // Sets how many characters of the buffer's string are drawn, for text revealed a character at
    // a time.
    if (CStringRenderTexture* buffer = TextBufferFor(index)) buffer->SetRenderingCharCount(count);
}

void CVCPUNovel::OpAddTextBufferRenderingCharCnt() {
    // Takes only the buffer index; the step added is the buffer's own.
    if (CStringRenderTexture* buffer = TextBufferFor(cursor_.ReadInt())) buffer->AddRenderingCharCount();
}

void CVCPUNovel::OpSetTextBufferAllRendering() {
    if (CStringRenderTexture* buffer = TextBufferFor(cursor_.ReadInt())) buffer->SetAllRendering();
}

void CVCPUNovel::OpPlayVoice() {
    // The key is fetched into a local first, so it is read before the file operand whatever order
    // the call's arguments are evaluated in.
    const char* voiceKey = ReadString();
    Novel().PlayVoice(voiceKey, ReadString());
}

void CVCPUNovel::OpStopVoice() { Novel().StopVoice(); }
void CVCPUNovel::OpSetMovieName() { Novel().SetMovieName(ReadString()); }
