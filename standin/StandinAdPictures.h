#pragma once

#include <QByteArray>

// The ad pictures the stand-in serves, drawn here so that the demo needs no
// pictures from elsewhere: a still banner as PNG and an animated one as GIF,
// both written by hand, since the stand-in links no image library.
class StandinAdPictures
{
public:
    // A teal banner with light stripes and a round mark.
    static QByteArray StillBanner(int width, int height);
    // A light bar running across a teal banner, looping, one frame per 100 ms.
    static QByteArray AnimatedBanner(int width, int height, int frames);
};
