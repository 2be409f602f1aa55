// The novel machine: the scenario machine of a novel scene with opcodes 61-142 (messages, voices,
// text buffers, waits, the interrupt routine, menu commands, read-text and seen-picture records).
#pragma once
#include <cstdint>
#include <set>
#include <string>

#include "novel/vm/VCPUBaseNovel.h"

class CStringRenderTexture;
class CUIWindow;
class IRenderer;
class PuppetRenderer;

class CVCPUNovel : public CVCPUBaseNovel {
public:
    CVCPUNovel();

    // The base machine's state, then wait frames, message number and wait flags.
    void Save(USLib::binary_ostream<256>& out) override;
    void Load(USLib::binary_istream& in, uint32_t version) override;
    // A scene starts on the code: what its messages logged is forgotten.
    void SetCode(VirtualCodePtr code) override;

    uint32_t GetWaitFrames() const { return waitFrames_; }
    uint32_t GetWaitFlags() const { return waitFlags_; }
    uint32_t GetMessageNumber() const { return messageNumber_; }
    // Name of the code file being executed (the innermost one; empty when none runs), valid while it runs.
    const std::string& GetCurrentCodeName() const;

private:
    void JumpIf(bool condition, uint32_t target) {
        if (condition) cursor_.Seek(target);
    }

    // An instruction that cannot do its work: logs its mnemonic and place in the code, the fault and what
    // the instruction does instead (by default nothing).
    static constexpr const char* kDoesNothing = "the instruction does nothing";
    void LogFault(const std::string& fault, const char* outcome = kDoesNothing);
    // The fault of an instruction that named something no script made (a renderer, a render source, a
    // text buffer), given as what it named ("picture source 3").
    void LogUnmade(const std::string& what);
    // The renderer (or Puppet renderer, or text buffer) of an id; null, logged, when no script made one.
    IRenderer* RendererFor(uint32_t id);
    PuppetRenderer* PuppetFor(uint32_t id);
    CStringRenderTexture* TextBufferFor(uint32_t index);
    // The resident UI window of an id; null, logged, when none is open.
    CUIWindow* FindWindowOrLog(uint32_t id);
    // A message the player cannot read is logged: with no message window open (once, at the scene's
    // first such message: a chapter that never opens its window), or longer than the window holds
    // (once per message).
    void CheckMessageShows();
    void ForgetLoggedMessages() {
        windowlessLogged_ = false;
        longMessages_.clear();
    }
    // Entry `index` of a render-source table; null, logged as "<kind> <index>", when there is none.
    template <class Table>
    auto* SourceFor(Table& table, const char* kind, uint32_t index) {
        auto* s = table.GetSource(index);
        if (!s) LogUnmade(std::string(kind) + " " + std::to_string(index));
        return s;
    }

    void OpSetWaitFrames();
    void OpSetWaitFlags();
    void OpSetInterrupt();
    void OpClearInterrupt();
    void OpSendCommand();
    void OpSetDialog1();
    void OpDisableDialog1();
    void OpSetDialog2();
    void OpDisableDialog2();
    void OpSetDialog3();
    void OpDisableDialog3();
    void OpSetFeatureMask();
    void OpExitGame();
    void OpReturnGameStart();
    void OpCancelModes();
    void OpSaveConfig();
    void OpSetCodeReaded();
    void OpJumpIfCodeReaded();
    void OpJumpIfCodeNotReaded();
    void OpClearMessageLog();
    void OpClearSnapPicture();
    void OpSetSnapPicture();
    void OpOpenUIWindow();
    void OpCloseUIWindow();
    void OpSetUIWindowPosition();
    void OpSetDialogScriptName();
    void OpSetCGShown();
    void OpJumpIfCGShown();
    void OpJumpIfCGNotShown();
    void OpMessage();
    void OpClearMessage();
    void OpSkipWord();
    void OpSetMessageNumber();
    void OpSetMessageReaded();
    void OpJumpIfMessageReaded();
    void OpJumpIfMessageNotReaded();
    void OpSetTextBufferString();
    void OpClearTextBuffer();
    void OpSetTextBufferRenderingCharCnt();
    void OpAddTextBufferRenderingCharCnt();
    void OpSetTextBufferAllRendering();
    void OpPlayVoice();
    void OpStopVoice();
    void OpSetMovieName();

    // Opcodes 88-98 and 113-141: render sources, renderers and Puppet models (VCPUNovelPictures.cpp).
    void RegisterPictureOpcodes();
    void OpLoadSingleTexture();
    void OpLoadSingleTextureAt();
    void OpLoadSingleTextureParts();
    void OpLoadPartsTexture();
    void OpLoadMesh();
    void OpLoadXMesh();
    void OpSwapSingleTexture();
    void OpSwapRenderingBuffer();
    void OpSetSource();
    void OpSetRegistTable();
    void OpSetRendering();
    void OpSetPosition();
    void OpSetScale();
    void OpSetRoll();
    void OpSetColor();
    void OpSetBlendRenderState();
    void OpSetPatNo();
    void OpLoadPuppetModel();
    void OpAddTexturePuppetModel();
    void OpAddMotionPuppetModel();
    void OpSetMotionPuppetModel();
    void OpBeginMotionPuppet();
    void OpDisableMotionQueuePuppet();
    void OpPushMotionPuppet();
    void OpPushLoopMotionPuppet();
    void OpSwapPuppetModel();

    // Opcodes 122-132: direction parameters, directions and choices (VCPUNovelDirections.cpp).
    void RegisterDirectionOpcodes();
    void OpClearDirectionParams();
    void OpPushDirectionIntParam();
    void OpPushDirectionFloatParam();
    void OpRunDirection();
    void OpStopAllDirections();
    void OpRunResidentDirection();
    void OpStopResidentDirection();
    void OpBeginChoices();
    void OpAddChoice();
    void OpClearChoices();
    void OpSetChoiceTimeOut();

    uint32_t waitFrames_ = 0;
    uint32_t waitFlags_ = 0;
    uint32_t messageNumber_ = 0;
    // What CheckMessageShows has logged since the scene's code was set or loaded: a message with no
    // window, and the places of messages longer than their window.
    bool windowlessLogged_ = false;
    std::set<std::string> longMessages_;
};
