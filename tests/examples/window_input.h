// What the window tests do to a real SDL window: let it take frames, and click into it.
#pragma once

#include <SDL.h>

#include "platform/ui/SdlWindowHost.h"

// Turns the host's loop `frames` times, drawing each frame.
inline void runFrames(ui::SdlWindowHost& host, int frames)
{
    for (int i = 0; i < frames; ++i) {
        host.runOnce(0.02);
        host.present();
    }
}

// A left-button press and release at a window point, queued for the host's loop.
inline void pushClick(ui::Point at)
{
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.which = 0;
        e.button.x = int(at.x);
        e.button.y = int(at.y);
        SDL_PushEvent(&e);
    }
}
