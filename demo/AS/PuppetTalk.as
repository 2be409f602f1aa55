// The Puppet character talks while the voice plays: a resident direction that the scenario runs over
// her lines (renderer int parameter 0). While a voice plays, channel 1 repeats the talk motion (motion
// 1); once it has ended, the channel starts nothing more and the round under way closes the mouth.
// Resident, so that a game loaded on her line starts it again and finds no voice: she idles.
void Update()
{
    uint id = GetIntParam(0);
    bool talking = false;
    while (true) {
        if (IsPlayingVoice()) {
            if (!talking) {
                BeginMotionPuppet(id, 1);
                PushLoopMotionPuppet(id, 1);
                talking = true;
            }
        } else {
            DisenableMotionQueuePuppet(id, 1);
            talking = false;
        }
        Wait(1);
    }
}
