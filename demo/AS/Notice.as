// A short notice that tells the player a save or a quick load failed: one label of the notices' sheet,
// shown for 120 frames (two seconds) where the including window puts it.
const uint kNoticeId = 90;
const int kSaveFailed = 0;   // the notices' sheet: SAVE FAILED
const int kNoQuickSave = 1;  // NO QUICK SAVE
uint noticeSheet = 0;
int noticePart = kSaveFailed;
int noticeFrames = 0;

// Loads the notices' sheet, which becomes the window's sheet number `sheet`, and adds the notice,
// hidden, at (x, y, z).
void AddNotice(uint sheet, float x, float y, float z)
{
    LoadResource("ui\\notice.png", "ui\\notice.parts");
    noticeSheet = sheet;
    AddUIImage(kNoticeId, x, y, z, GetFunctionID("void NoticeLook()"));
    EnableRenderingControl(kNoticeId, false);
}

// After a save or a quick load: when it failed (see GetLastSaveResult), shows label `part`.
void NoticeIfFailed(int part)
{
    if (!GetLastSaveResult()) {
        noticePart = part;
        noticeFrames = 120;
    }
}

// The notice's look: each frame shows the label while frames are left and counts one down.
void NoticeLook()
{
    while (true) {
        SetPatNo(noticeSheet, noticePart);
        EnableRenderingControl(kNoticeId, noticeFrames > 0);
        if (noticeFrames > 0)
            --noticeFrames;
        WaitCtrl(1);
    }
}
