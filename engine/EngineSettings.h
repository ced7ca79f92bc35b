#pragma once

namespace vedura
{

/** The per-block parameter snapshot handed to each engine. Defaults are the
    parameters' defaults; the engine clamps every field when it applies them. */
struct EngineSettings
{
    double thresholdDb = -12.0;
    double ratio = 4.0;
    double attackMs = 10.0;
    double releaseSeconds = 0.3;
    double makeupDb = 0.0;
    double mix = 1.0;
    double sidechainHpfHz = 0.0;
    bool autoRelease = false;
    bool bypass = false;
    bool analogNoise = false;
    bool externalSidechain = false;
};

} // namespace vedura
