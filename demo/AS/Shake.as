// Thunder: the background with the six parts of the window's frame and both characters shake for int
// parameter 0 frames, less and less, then stand where they were, each at its own depth.
array<uint> ids = {10, 11, 12, 13, 14, 15, 16, 20, 21};
array<float> xs(ids.length()), ys(ids.length()), zs(ids.length());

void Update()
{
    for (uint i = 0; i < ids.length(); i++)
        GetPosition(ids[i], xs[i], ys[i], zs[i]);
    int frames = GetIntParam(0);
    for (int f = 0; f < frames; f++) {
        float amount = 12.0f * (frames - f) / frames;
        float dx = GetRandFloat(-amount, amount), dy = GetRandFloat(-amount, amount);
        for (uint i = 0; i < ids.length(); i++)
            SetPosition(ids[i], xs[i] + dx, ys[i] + dy, zs[i]);
        Wait(1);
    }
}

void CleanUp()
{
    for (uint i = 0; i < ids.length(); i++)
        SetPosition(ids[i], xs[i], ys[i], zs[i]);
}
