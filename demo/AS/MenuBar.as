// The button bar on the message window: the save, load and configuration screens, automatic mode,
// skip, quick save, quick load, the message log and hiding the window until a click. Each button shows
// its pressed look for a few frames while its action runs, then returns to the look the cursor gives it.
// A quick save or quick load that fails says so above its button.
#include "Notice.as"

void Initialize()
{
    LoadResource("ui\\bar.png", "ui\\bar.parts");
    AddBarButton(4, 0, GetFunctionID("void PressSave()"));
    AddBarButton(5, 1, GetFunctionID("void PressLoad()"));
    AddBarButton(6, 2, GetFunctionID("void PressConfig()"));
    AddModeButton(0, 3, "Auto", GetFunctionID("void PressAuto()"));
    AddModeButton(1, 4, "Skip", GetFunctionID("void PressSkip()"));
    AddBarButton(2, 5, GetFunctionID("void PressQuickSave()"));
    AddBarButton(3, 6, GetFunctionID("void PressQuickLoad()"));
    AddBarButton(7, 7, GetFunctionID("void PressLog()"));
    AddBarButton(8, 8, GetFunctionID("void PressHide()"));
    AddNotice(1, 66 * 5, -30, 0);
}

// Column c of the bar sits at 66 c; its looks are parts c (normal), 9 + c (under the cursor),
// 18 + c (pressed) and 27 + c (disabled) of the sheet.
void AddBarButton(uint id, int c, int pressed) { AddLooks(id, c, DirectPatNo(9 + c), DirectPatNo(c), pressed); }
void AddLooks(uint id, int c, int over, int normal, int pressed)
{
    AddUIButton(id, 66 * c, 0, 0, 0, 0, 63, 23, over, normal, pressed, DirectPatNo(27 + c));
}

// AUTO and SKIP keep their pressed look while their mode is on, under the cursor or not, so that the
// player sees why lines advance by themselves. Their looks are scripts named after the mode. A press on
// a lit button turns its mode off, on an unlit one turns it on.
const uint kAuto = 1, kSkip = 2;  // the novel system's play modes
void AddModeButton(uint id, int c, const string &in mode, int pressed)
{
    AddLooks(id, c, GetFunctionID("void " + mode + "Over()"), GetFunctionID("void " + mode + "Normal()"), pressed);
}
// Whether each mode's button showed it lit when last drawn. The click that presses a button has already
// ended a mode that was on by the time the press runs (any click does), so the press goes by what the
// player saw.
array<bool> shownLit = {false, false, false};
void ModeLook(uint mode, int look, int lit)
{
    while (true) {
        shownLit[mode] = GetNovelSystemMode() == mode;
        SetPatNo(0, shownLit[mode] ? lit : look);
        Suspend();
    }
}
void PressMode(uint mode, int pressed, uint command)
{
    SetPatNo(0, pressed);
    if (!shownLit[mode]) SendCommandToNovelSystem(command);
    Release();
}
void AutoNormal() { ModeLook(kAuto, 3, 21); }
void AutoOver() { ModeLook(kAuto, 12, 21); }
void SkipNormal() { ModeLook(kSkip, 4, 22); }
void SkipOver() { ModeLook(kSkip, 13, 22); }

void Release()
{
    WaitCtrl(6);
    SendSignal(0);
}

// The save screen's thumbnails show the game as it is now, without the screen in front of it.
void PressSave() { SetPatNo(0, 18); SnapNowFrame(); SendCommandToNovelSystem(4); Release(); }
void PressLoad() { SetPatNo(0, 19); SendCommandToNovelSystem(6); Release(); }
void PressConfig() { SetPatNo(0, 20); SendCommandToNovelSystem(7); Release(); }
void PressAuto() { PressMode(kAuto, 21, 1); }
void PressSkip() { PressMode(kSkip, 22, 0); }
void PressQuickSave() { SetPatNo(0, 23); QuickSave(); NoticeIfFailed(kSaveFailed); Release(); }
void PressQuickLoad() { SetPatNo(0, 24); QuickLoad(); NoticeIfFailed(kNoQuickSave); Release(); }
void PressLog() { SetPatNo(0, 25); SendCommandToNovelSystem(2); Release(); }
void PressHide() { SetPatNo(0, 26); SendCommandToNovelSystem(5); Release(); }
