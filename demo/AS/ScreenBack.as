// The screens' second way back: a right click does what their BACK button does. The including screen
// gives "void Back()", which BACK runs too.
const uint kRightButton = 2;  // bit 1 of the mouse byte: the right button went down this frame

void Update()
{
    while (true) {
        if ((GetMouseTrig() & kRightButton) != 0)
            Back();
        Suspend();
    }
}
