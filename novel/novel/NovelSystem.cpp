// The novel system's messages, modes, commands and saved record.
#include "novel/novel/NovelSystem.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "engine/input/VirtualInputDevice.h"
#include "novel/state/ConfigDataManager.h"
#include "novel/state/SaveDataManager.h"
#include "novel/vm/SaveIO.h"

bool CNovelSystem::LoadScenario(const std::string& name) {
    VirtualCodePtr code = CVirtualCode::Create(name);
    // A scenario that cannot be created returns false and leaves the machine, counter and name
    // unchanged.
    if (!code) return false;
    // A scenario that ended inside a called code file must not leave the new one below it.
    machine_.GetCursor().ReleaseDelegate();
    machine_.SetCode(std::move(code));
    machine_.JumpTo(0);
    // Read flags are keyed by code name and messageCounter_ (see IsSkipPermitted), so counting
    // restarts with each scenario.
    messageCounter_ = 0;
    scenarioName_ = name;
    return true;
}

void CNovelSystem::ShowMessage(const char* text, const char* voiceKey, const char* name, const char* voiceFile) {
    // A message with a speaker name goes through WrapMessageText, which indents when indent_ is
    // set. A message without one always uses the base CWordWrapManager wrap.
    std::string wrapped = *name ? WrapMessageText(text) : std::string(wordWrap_.CWordWrapManager::WrapText(text));
    // The auto wait is half the wrapped size times the character interval. Example: 40 bytes at an
    // interval of 3 gives 20 × 3 = 60 frames.
    uint32_t n = static_cast<uint32_t>(wrapped.size() / 2) * CConfigDataManager::GetInstance()->GetCharDrawInterval();
    SetAutoWait(n);
    CMessageLogManager::GetInstance()->Add(name, voiceKey, wrapped.c_str(), voiceFile);
    SetMessageText(wrapped.c_str(), name);
    PlayVoice(voiceKey, voiceFile);
}

// Doubled in 64 bits, so that a script's width past half the int range is as wide as a line can be.
void CNovelSystem::SetWordWrap(int32_t a, int32_t b, bool flag) {
    // Example: a = 100 gives a width of 200. a = 2,000,000,000 doubles to 4,000,000,000, which is
    // clamped to INT32_MAX.
    wordWrap_.SetLineWidth(static_cast<int>(std::clamp<int64_t>(2 * int64_t{a}, INT32_MIN, INT32_MAX)));
    wordWrap_.SetPullBackLimit(static_cast<unsigned>(2 * (int64_t{a} + b)));
    indent_ = flag;
}

std::string CNovelSystem::WrapMessageText(const char* text) {
    return indent_ ? wordWrap_.WrapText(text) : wordWrap_.CWordWrapManager::WrapText(text);
}

void CNovelSystem::SetAutoWait(uint32_t n) {
    // Example: n = 60 with an auto-mode wait of 30 gives 90. The floor is 10 frames.
    uint32_t w = n + CConfigDataManager::GetInstance()->GetAutoModeWaitFrame();
    if (w < 10) w = 10;
    // The countdown only rises. A voice longer than its text lengthens the wait set by
    // ShowMessage, but a shorter voice does not shorten it.
    if (static_cast<int32_t>(w) > countdown_) countdown_ = static_cast<int32_t>(w);
}

void CNovelSystem::SendCommand(int32_t command) {
    // Skip, auto, voice replay and log scrolling act at once. The other listed commands only
    // record a pending request, and unknown numbers are ignored.
    switch (command) {
        case kCommandSkip: SetSkipMode(); break;
        case kCommandAuto: SetAutoMode(); break;
        case kCommandOpenLog: SetPendingCommand(kRequestLog); break;
        case kCommandReplayVoice: ReplayLogVoice(); break;
        case kCommandOpenDialog1: SetPendingCommand(kRequestDialog1); break;
        case kCommandPictureView: SetPendingCommand(kRequestPictureView); break;
        case kCommandOpenDialog2: SetPendingCommand(kRequestDialog2); break;
        case kCommandOpenDialog3: SetPendingCommand(kRequestDialog3); break;
        case kCommandScrollLogUp: CMessageLogManager::GetInstance()->Scroll(-1); break;
        case kCommandScrollLogDown: CMessageLogManager::GetInstance()->Scroll(+1); break;
        default: break;
    }
}

void CNovelSystem::Save(USLib::binary_ostream<256>& out) {
    // The field order must match ReadHead and Load. Each dialog's enabled flag is stored as one
    // byte.
    SaveIO::WriteU32(out, resumeCode_);
    SaveIO::WriteU32(out, messageCounter_);
    SaveIO::WriteString(out, scenarioName_);
    SaveIO::WriteU32(out, featureMask_);
    for (const Dialog& d : dialogs_) {
        SaveIO::WriteString(out, d.name);
        uint8_t enabled = d.enabled ? 1 : 0;
        out.Write(&enabled, 1);
    }
    machine_.Save(out);
    renderers_.Save(out);
    sources_.Save(out);
    directions_.Save(out);
    choices_.Save(out);
}

// Both CheckPlaces and Load go through ReadHead, so they read the head the same way and leave the
// stream at the machine's record.
CNovelSystem::SavedHead CNovelSystem::ReadHead(USLib::binary_istream& in) {
    SavedHead head;
    head.resumeCode = SaveIO::ReadU32(in);
    head.messageCounter = SaveIO::ReadU32(in);
    head.scenarioName = SaveIO::ReadString(in);
    head.featureMask = SaveIO::ReadU32(in);
    for (Dialog& d : head.dialogs) {
        d.name = SaveIO::ReadString(in);
        uint8_t enabled = 0;
        SaveIO::ReadBytes(in, &enabled, 1);
        d.enabled = enabled != 0;
    }
    return head;
}

void CNovelSystem::CheckPlaces(USLib::binary_istream& in, uint32_t version) const {
    // The head is read only to skip past it. Nothing in the system changes.
    ReadHead(in);
    CBaseUSVCPU::CheckSavedPlace(in, version);
}

void CNovelSystem::Load(USLib::binary_istream& in, uint32_t version) {
    SavedHead head = ReadHead(in);
    resumeCode_ = head.resumeCode;
    messageCounter_ = head.messageCounter;
    scenarioName_ = std::move(head.scenarioName);
    featureMask_ = head.featureMask;
    std::move(std::begin(head.dialogs), std::end(head.dialogs), std::begin(dialogs_));
    machine_.Load(in, version);
    renderers_.Load(in, version);
    sources_.Load(in, version);
    directions_.Load(in, version);
    // Saves of format 1 were written before choices were kept: no choice was showing.
    if (version >= kSaveFormatChoices) {
        choices_.Load(in, version);
    } else {
        choices_.Reset();
    }
}

void CNovelSystem::EndLoad() {
    // This runs after Load. The message window shows the newest log entry, or is cleared when the
    // log is empty.
    renderers_.RestoreAll();
    SetNormalMode();
    if (const CMessageLogManager::LogInfo* newest = CMessageLogManager::GetInstance()->GetEntry(0))
        SetMessageText(newest->text.c_str(), newest->name.c_str());
    else
        ClearMessageWindow();
    RevealAll();
}

void CNovelSystem::ClearMessageWindow() {
    // A buffer that is missing is skipped. Each one that exists gets a device context only for the
    // time it is being cleared.
    for (uint32_t index : {messageBuffer_, nameBuffer_}) {
        CStringRenderTexture* buffer = textBuffers_.Get(index);
        if (!buffer) continue;
        buffer->CreateDC();
        buffer->ResetLayout();
        buffer->ClearTexture();
        buffer->DeleteDC();
    }
}

void CNovelSystem::SetMessageText(const char* text, const char* name) {
    if (CStringRenderTexture* buffer = textBuffers_.Get(messageBuffer_)) {
        buffer->CreateDC();
        buffer->ClearTexture();
        buffer->SetString(text, 255, 255, 255);
        buffer->DeleteDC();
        // The message starts with one character shown, and RevealNextChar adds more. The name is
        // shown whole at once.
        buffer->SetRenderingCharCount(1);
    }
    if (CStringRenderTexture* buffer = textBuffers_.Get(nameBuffer_)) {
        buffer->CreateDC();
        buffer->ClearTexture();
        buffer->SetString(name, 255, 255, 255);
        buffer->DeleteDC();
        buffer->SetAllRendering();
    }
}

bool CNovelSystem::IsMessageWindowOpen() {
    // The window counts as open only if the message buffer exists and the window manager or a
    // renderer draws it.
    return textBuffers_.Get(messageBuffer_) &&
           (windowManager_.DrawsTextBuffer(messageBuffer_) || renderers_.DrawsTextBuffer(messageBuffer_));
}

std::uint32_t CNovelSystem::GetMessageNotShownCount() const {
    const CStringRenderTexture* buffer = textBuffers_.Get(messageBuffer_);
    return buffer ? buffer->GetNotShownCount() : 0;
}

bool CNovelSystem::RevealNextChar() {
    CStringRenderTexture* buffer = textBuffers_.Get(messageBuffer_);
    return buffer && buffer->AddRenderingCharCount();
}

bool CNovelSystem::GetRenderBufferPass(uint32_t i, uint32_t* layer, uint32_t* index) const {
    // When i is out of range the function returns false and leaves *layer and *index untouched.
    if (i >= renderBufferPasses_.size()) return false;
    *layer = renderBufferPasses_[i].first;
    *index = renderBufferPasses_[i].second;
    return true;
}

bool CNovelSystem::IsSkipPermitted() {
    CConfigDataManager* config = CConfigDataManager::GetInstance();
    // Skipping is allowed when fast skip is on in the config, or when the message at the current
    // code name and counter has already been read.
    return config->GetConfigValue(CFG_ENABLE_FAST_SKIP) != 0 ||
           config->GetReadedFlags().IsMessageReaded(machine_.GetCurrentCodeName(), messageCounter_);
}

// Asked every frame of a wait: the read-flag lookup behind the permission is made only when skipping is
// asked for (the skip mode, or Ctrl held), since without that the answer is no either way.
bool CNovelSystem::IsSkipAllowed() {
    if (mode_ != kSkip && !CUSSingleton<CVirtualInputDevice>::GetInstance()->IsCtrl()) return false;
    if (!IsSkipPermitted()) {
        // Skip mode falls back to normal at the first message that is not permitted.
        if (mode_ == kSkip) SetNormalMode();
        return false;
    }
    return true;
}

bool CNovelSystem::IsMessageDone() {
    if (IsSkipAllowed()) return true;
    switch (mode_) {
        case kNormal: return CUSSingleton<CVirtualInputDevice>::GetInstance()->IsNext();
        case kAuto: return countdown_ == 0;
        // Normal mode waits for the next input and auto mode for the countdown to reach 0. Every
        // other mode finishes at once.
        default: return true;
    }
}

// A timed wait can be skipped only when bit 0 of the machine's wait flags is set.
bool CNovelSystem::IsTimedWaitDone() { return (machine_.GetWaitFlags() & 1) && IsSkipAllowed(); }

bool CNovelSystem::IsDirectionWaitDone() {
    if (IsTimedWaitDone()) return true;
    // A direction wait ends on a skip, on the next input, or once no direction is running.
    return CUSSingleton<CVirtualInputDevice>::GetInstance()->IsNext() || !directions_.IsDirectionRunning();
}

void CNovelSystem::PlayVoiceAs(const CCharacterInfo& speaker) {
    CConfigDataManager* config = CConfigDataManager::GetInstance();
    // A maximum is the set-up script's uint32 as a float, which may round up past the uint32 range.
    const float max = config->GetMaxVolume(speaker.maxVolumeIndex);
    voice_.Play(static_cast<uint32_t>(config->GetConfigValue(static_cast<int32_t>(speaker.volumeIndex))),
                max < 4294967296.0f ? static_cast<uint32_t>(max) : UINT32_MAX);
}

void CNovelSystem::PlayVoice(const char* voiceKey, const char* voiceFile) {
    const CCharacterInfo& speaker = characters_.Find(voiceKey);
    CConfigDataManager* config = CConfigDataManager::GetInstance();
    // The voice plays only when the speaker's voice switch is 1, its volume is above 0 and the
    // file loads. Its length in frames can then extend the auto wait.
    if (config->GetConfigValue(static_cast<int32_t>(speaker.voiceSwitchIndex)) != 1) return;
    if (config->GetConfigValue(static_cast<int32_t>(speaker.volumeIndex)) <= 0) return;
    if (!voice_.Load(voiceFile)) return;
    PlayVoiceAs(speaker);
    SetAutoWait(voice_.GetLengthFrames());
}

void CNovelSystem::ReplayLogVoice() {
    const CMessageLogManager::LogInfo* newest = CMessageLogManager::GetInstance()->GetEntry(0);
    if (!newest || newest->voiceFile.empty()) return;
    const CCharacterInfo& speaker = characters_.Find(newest->voiceKey);
    CConfigDataManager* config = CConfigDataManager::GetInstance();
    if (config->GetConfigValue(static_cast<int32_t>(speaker.voiceSwitchIndex)) != 1) return;
    if (config->GetConfigValue(static_cast<int32_t>(speaker.volumeIndex)) <= 0) return;
    // These are the same checks as PlayVoice, but a replay does not touch the auto wait.
    if (voice_.Load(newest->voiceFile.c_str())) PlayVoiceAs(speaker);
}

void CNovelSystem::PlayLogRowVoice(int32_t row) {
    const CMessageLogManager::LogInfo* entry = CMessageLogManager::GetInstance()->GetRowEntry(row);
    // The voice switch and volume are not checked here, so a log row's voice plays whenever its
    // file loads.
    if (!entry || !voice_.Load(entry->voiceFile.c_str())) return;
    PlayVoiceAs(characters_.Find(entry->voiceKey));
}

void CNovelSystem::ApplyFeatureMask(uint32_t bits) {
    // Example: bits 0b101 with featureMask_ 0b111 gives 0b101, so controls 0 and 2 of window 0 are
    // enabled and the other 30 are disabled.
    uint32_t m = bits & featureMask_;
    if (!IsSkipPermitted()) m &= ~kFeatureSkip;
    CUIWindow* bar = windowManager_.FindWindow(0);
    if (!bar) return;
    for (uint32_t i = 0; i < 32; ++i) bar->EnableControl(i, (m >> i) & 1);
}

void CNovelSystem::SetupSceneServices() {
    renderers_.DeleteAll();
    windowManager_.Initialize();
    // The layers these passes drew belonged to the previous scene's render process.
    renderBufferPasses_.clear();
    // Clearing the request stops one made in the previous scene from being acted on in the new
    // one.
    pending_ = kRequestNone;
}
