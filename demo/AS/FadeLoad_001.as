// The second half of a load: the restored scene comes up from black over 30 frames as the black cover
// (polygon renderer 90, in front of everything) clears. Then the cover is put back as the set-up
// script made it and a save keeps it (hidden, white, layer 0), so that a load that failed leaves the
// game exactly as it was.
const uint FRAMES = 30;
const uint COVER = 90;

void Update()
{
    SetRegistTable(COVER, 4);
    SetRendering(COVER, true);
    for (uint f = 0; f < FRAMES; f++) {
        SetColor(COVER, 0, 0, 0, 1.0f - float(f) / FRAMES);
        Wait(1);
    }
    SetRendering(COVER, false);
    SetColor(COVER, 1, 1, 1, 1);
    SetRegistTable(COVER, 0);
}
