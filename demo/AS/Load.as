// The load screen: a click on a used slot loads it and closes every dialog; empty slots do nothing.
// BACK or a right click closes it.
#include "SlotScreen.as"

void Initialize()
{
    BuildSlotScreen(30);
}

void PressSlot(uint slot)
{
    if (IsExistSaveData(slot)) {
        Load(slot);
        CloseAllUIDialog();
    }
    SendSignal(0);
}

void Back() { CloseUIWindow(); }
