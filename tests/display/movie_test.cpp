// The movie player on a tiny clip written by the test.
#include "base/movie.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <string>

#include "platform/movie.h"
#include "platform/window.h"
#include "tests/support/movie_clip_writer.h"

namespace {

// Each test opens a small real clip through the player and works with the identifier it gets back.
// Without a window from the caller, the movie makes its own and mv_PlayMovie returns when it is
// over; with one, it returns at once and the end arrives as a message.
class DisplayMovie : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pl_VideoInit());
        // One file a test: the tests may run side by side.
        clip = ::testing::TempDir() + std::to_string(getpid()) + "_display_clip_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".avi";
        ASSERT_TRUE(mcw_WriteClip(clip, 32, 24, 8));
        // Several tests expect 666 for their first movie, so the numbering has to start over
        // between mv_Exit and the next mv_Init.
        mv_Init();
    }
    void TearDown() override {
        // Closes movies that a failed test left open, before their file is removed and before the
        // queue is emptied below.
        mv_Exit();
        std::remove(clip.c_str());
        // A destroy message left behind names a freed window, whose address the
        // next test's window may get: it must not end that test's movie.
        PlMessage m;
        while (pl_PeekMessage(&m)) {}
    }
    std::string clip;
};

TEST_F(DisplayMovie, MissingFileOpensNothing) {
    // A failed open must not leave a window behind, so the count is compared before and after.
    int32_t windows = pl_WindowCount();
    EXPECT_EQ(mv_OpenMovie((clip + ".none").c_str(), nullptr, nullptr, 0, 0, 0, 0, 138), 0);
    EXPECT_EQ(pl_WindowCount(), windows);
    EXPECT_EQ(mv_OpenCount(), 0);
    EXPECT_EQ(mv_PlayMovie(1234), 0);
    EXPECT_EQ(mv_CloseMovie(1234), 0);
}

TEST_F(DisplayMovie, IdentifiersCountFrom666) {
    PlWindow* w = pl_CreateWindow("host", -1, -1, 64, 48, PL_WINDOW_HIDDEN);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(mv_OpenMovie(clip.c_str(), w, nullptr, 0, 0, 0, 0, 0), 666);
    EXPECT_EQ(mv_OpenMovie(clip.c_str(), w, nullptr, 0, 0, 0, 0, 0), 667);
    EXPECT_EQ(mv_CloseMovie(666), 1);
    // A closed identifier is unknown from then on: the second close returns 0 and leaves movie 667
    // alone.
    EXPECT_EQ(mv_CloseMovie(666), 0);
    EXPECT_EQ(mv_OpenCount(), 1);
    EXPECT_TRUE(pl_IsWindow(w)) << "the caller's window stays";
    // Closes the movie still open, so the window can go afterwards. TearDown calls mv_Exit again,
    // which therefore has to work with nothing open.
    mv_Exit();
    EXPECT_EQ(mv_OpenCount(), 0);
    pl_DestroyWindow(w);
}

TEST_F(DisplayMovie, PlaysToItsEndInItsOwnWindow) {
    int32_t windows = pl_WindowCount();
    int32_t id = mv_OpenMovie(clip.c_str(), nullptr, nullptr, 0, 0, 0, 0, 138);
    ASSERT_EQ(id, 666);
    PlWindow* w = mv_MovieWindow(id);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(pl_WindowCount(), windows + 1);
    // Returns only after the last frame, with the movie closed and its window destroyed, so no
    // mv_CloseMovie follows.
    EXPECT_EQ(mv_PlayMovie(id), 1);
    EXPECT_FALSE(pl_IsWindow(w));
    EXPECT_EQ(mv_OpenCount(), 0);
    EXPECT_EQ(pl_WindowCount(), windows);
}

TEST_F(DisplayMovie, EscapeEndsAFullScreenMovie) {
    int32_t id = mv_OpenMovie(clip.c_str(), nullptr, nullptr, 0, 0, 0, 0, 138);
    ASSERT_NE(id, 0);
    PlWindow* w = mv_MovieWindow(id);
    // Posted before playing, because mv_PlayMovie does not return until the movie is over. The key
    // waits in the queue for it; 1 is the scan code of escape.
    pl_PostMessage(w, PL_MSG_KEYDOWN, 0, 1, 0);
    EXPECT_EQ(mv_PlayMovie(id), 1);
    EXPECT_EQ(mv_OpenCount(), 0);
    EXPECT_FALSE(pl_IsWindow(w));
}

TEST_F(DisplayMovie, CallersWindowGetsTheEndMessage) {
    PlWindow* w = pl_CreateWindow("host", -1, -1, 64, 48, PL_WINDOW_HIDDEN);
    ASSERT_NE(w, nullptr);
    int32_t id = mv_OpenMovie(clip.c_str(), w, nullptr, 0, 0, 64, 0, MV_NOTIFY | MV_FIT | MV_KEEP_ASPECT);
    ASSERT_EQ(mv_PlayMovie(id), 1) << "returns at once for the caller's window";
    bool ended = false;
    // At most 2000 waits of 5 ms, about ten seconds, so a missing end message fails the test
    // instead of hanging it.
    for (int i = 0; i < 2000 && !ended; i++) {
        PlMessage m;
        while (pl_PeekMessage(&m))
            if (m.window == w && m.type == PL_MSG_USER && m.code == MV_EVENT_MESSAGE && m.a == id) ended = true;
        if (!ended) pl_Sleep(5);
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(mv_OpenCount(), 1) << "the caller closes it";
    // The identifier stays valid after the end, and the movie is closed before the window it plays
    // in is destroyed.
    EXPECT_EQ(mv_CloseMovie(id), 1);
    pl_DestroyWindow(w);
}

// Uses the platform decoder directly, without player or window. pl_MovieStep returns how long to
// sleep before the next step, and the completion event can still be fetched once the run is over.
TEST(DisplayMovieDecode, EveryFrameIsShown) {
    std::string clip = ::testing::TempDir() + std::to_string(getpid()) + "_display_clip2.avi";
    ASSERT_TRUE(mcw_WriteClip(clip, 16, 16, 6));
    PlMovie* m = pl_MovieOpen(clip.c_str());
    ASSERT_NE(m, nullptr);
    int32_t w = 0, h = 0;
    pl_MovieVideoSize(m, &w, &h);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 16);
    ASSERT_TRUE(pl_MovieRun(m));
    while (pl_MovieRunning(m)) pl_Sleep(pl_MovieStep(m));
    EXPECT_EQ(pl_MovieFramesShown(m), 6u);
    int32_t code = 0;
    EXPECT_TRUE(pl_MovieGetEvent(m, &code));
    EXPECT_EQ(code, PL_MOVIE_COMPLETE);
    pl_MovieClose(m);
    // Overwrites the clip after the movie is closed: a file that exists but holds no movie must
    // give a null pointer too.
    std::FILE* f = std::fopen(clip.c_str(), "wb");
    std::fputs("not a movie", f);
    std::fclose(f);
    EXPECT_EQ(pl_MovieOpen(clip.c_str()), nullptr);
    std::remove(clip.c_str());
}

} // namespace
