#include "korvel/app/TGlobEnv.h"

#include "support/Texts.h"

#include <memory>

namespace {

std::unique_ptr<TGlobEnv> g_env;

ProjectEnv *globalAsProjectEnv()
{
    return GetGlobEnv();
}

// Every program and test that links the shell reads one environment in every layer.
[[maybe_unused]] const bool g_sourceInstalled = (SetProjectEnvSource(&globalAsProjectEnv), true);

} // namespace

TGlobEnv *GetGlobEnv()
{
    if (!g_env)
        g_env = std::make_unique<TGlobEnv>();
    return g_env.get();
}

void FreeGlobEnv()
{
    g_env.reset();
}

void SelectLanguage(TGlobEnv &env)
{
    // The stored language choice of the settings file is never taken: the user's own
    // language decides.
    SelectLanguageFor(env, UserDefaultLanguageId());
}

void SelectLanguageFor(TGlobEnv &env, int userLanguageId)
{
    const int primary = userLanguageId & 0x3FF;
    const int id = (primary == 0x16 || primary == 0x0A) ? TGlobEnv::LanguagePortuguese : TGlobEnv::LanguageEnglish;
    env.LanguageId = uint16_t(id);
    env.TextLanguage = id == TGlobEnv::LanguagePortuguese ? 0 : 1;
    SetTextLanguageFallback(true);
    SetTextLanguage(env.TextLanguage);
}
