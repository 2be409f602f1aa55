// Rain, a resident direction: billboard streaks of parts texture 1 fall behind the characters and start
// again at the top. Int parameter 0 is how hard it rains: how many of the 32 billboards fall (all of them
// when it is not given), and the fewer, the slower and fainter each streak. Started again in its slot with
// another number, it rains harder or lighter; a load restarts it with new drops.
const uint MOST = 32;
array<float> xs(MOST), ys(MOST), speeds(MOST);

void Update()
{
    uint drops = uint(GetIntParam(0));
    if (drops == 0 || drops > MOST)
        drops = MOST;
    float heavy = float(drops) / MOST;
    EnableBBRendering(drops);
    SetBBResourceIndex(1);
    SetBBBasePosition(0, 0, -1);
    for (uint i = 0; i < drops; i++) {
        xs[i] = GetRandFloat(60, 740);
        ys[i] = GetRandFloat(-40, 560);
        speeds[i] = GetRandFloat(5 + 8 * heavy, 8 + 10 * heavy);
        SetBBColor(i, 1, 1, 1, GetRandFloat(0.35f + 0.15f * heavy, 0.6f + 0.25f * heavy));
        SetBBRendering(i, true);
    }
    while (true) {
        for (uint i = 0; i < drops; i++) {
            ys[i] += speeds[i];
            if (ys[i] > 560) {
                ys[i] = -40;
                xs[i] = GetRandFloat(60, 740);
            }
            SetBBPosition(i, xs[i], ys[i], 0);
        }
        Wait(1);
    }
}
