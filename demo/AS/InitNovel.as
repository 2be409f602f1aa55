// The demo game's novel settings, run each time a novel scene starts: text buffers, render sources and
// renderers, message-log rows, word wrap and the speakers' voice settings (volume index, max-volume
// index, switch index).
void Initialize()
{
    // Text buffers: 0 message, 1 speaker name, 2-7 the log window's rows (text, name). The message's box
    // holds three rows of 30 pixels, as many as the message window has room for inside its frame: a
    // message that would need a fourth is named in log.txt.
    AddTextBuffer(24, 0, 680, 90, 24, 30, 0);
    AddTextBuffer(20, 0, 240, 24, 20, 24, 0);
    for (int i = 0; i < 3; ++i) {
        AddTextBuffer(20, 0, 680, 60, 20, 26, 0);
        AddTextBuffer(18, 0, 240, 24, 18, 24, 0);
    }
    SetTextBufferForMessageWindow(0, 1);
    AddTextBufferForLogWindow(2, 3);
    AddTextBufferForLogWindow(4, 5);
    AddTextBufferForLogWindow(6, 7);

    // Render sources: background and two characters (the message window is a UI window of its own);
    // three parts textures, the choice items' sheet, the rain's streak and the window's frame.
    SetRenderSourceCnt(3, 3, 0);
    AddSingleTextureRenderer(10);
    AddSingleTextureRenderer(20);
    AddSingleTextureRenderer(21);
    // The window's frame in front of the rain, in six parts (renderers 11-16): drawn apart, they leave the
    // panes, where the rain falls, to the background alone.
    for (uint id = 11; id <= 16; id++)
        AddPartTextureRenderer(id);
    // The Puppet character of the last scene: one model source, renderer 40.
    SetPuppetRenderSourceCount(1);
    AddPuppetModelRenderer(40);
    // The black cover in front of everything the scene draws, which the load's fade directions darken
    // the screen with: renderer 90.
    AddPolygonRenderer(90);

    // Directions: four one-shot scripts and two resident slots kept built.
    SetDirectionScript(4, 2);

    SetWordWrap(26, 2, true);

    SetDefaultCharSetting(CFG_VOLUME_VOICE, MAX_VOL_INDEX_VOICE, USER_CFG_INDEX);
}
