// The first half of a load: the whole screen darkens to black over 30 frames. A black cover (polygon
// renderer 90) in the front layer, before the message window and its bar, grows opaque, so the
// pictures, the rain, the choices and the windows all darken together.
const uint FRAMES = 30;
const uint COVER = 90;

void Update()
{
    SetRegistTable(COVER, 4);
    SetRendering(COVER, true);
    for (uint f = 1; f <= FRAMES; f++) {
        SetColor(COVER, 0, 0, 0, float(f) / FRAMES);
        Wait(1);
    }
}
