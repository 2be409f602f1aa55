// The save screen: a click on an empty slot saves there; on a used slot it asks first, and only
// YES overwrites it. The question replaces the page until it is answered. BACK or a right click
// closes the screen; a right click while the question is up answers NO. A save that fails says so at
// the top of the screen.
#include "SlotScreen.as"
#include "Notice.as"

uint pending = 0;
bool asking = false;

void Initialize()
{
    BuildSlotScreen(29);
    // Tab group 0 is the page, group 1 the question.
    AddTabControl();
    for (uint id = 1; id <= 42; ++id)
        AddControlToTabControl(0, id, 0);
    AddUIImage(50, 352, 260, -3, DirectPatNo(42));
    AddScreenButton(51, 330, 300, 3, GetFunctionID("void PressYes()"));
    AddScreenButton(52, 420, 300, 4, GetFunctionID("void PressNo()"));
    for (uint id = 50; id <= 52; ++id)
        AddControlToTabControl(0, id, 1);
    Ask(false);
    AddNotice(1, 320, 14, -3);
}

// Shows the question (group 1) or the page (group 0).
void Ask(bool question)
{
    asking = question;
    SetActiveGroupTabControl(0, question ? 1 : 0);
}

void PressSlot(uint slot)
{
    if (IsExistSaveData(slot)) {
        pending = slot;
        Ask(true);
    } else {
        Save(slot);
        NoticeIfFailed(kSaveFailed);
    }
    SendSignal(0);
}

void PressYes() { Save(pending); NoticeIfFailed(kSaveFailed); Ask(false); SendSignal(0); }
void PressNo() { Ask(false); SendSignal(0); }

void Back()
{
    if (asking)
        Ask(false);
    else
        CloseUIWindow();
}
