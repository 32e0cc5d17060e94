#pragma once

#include "korvel/project/ProjectEnv.h"
#include "support/UserLanguage.h"

#include <QString>

#include <array>
#include <cstdint>

// The process-wide environment of Korvel: the project facts (ProjectEnv) and the values
// of the settings file only the shell uses, the access-gate switches and the texts of
// the contact item. Reached through GetGlobEnv(); nobody else creates or frees it.
// Installed as the source of GetProjectEnv(), so the core libraries read the same
// instance.
//
// ControllerImage holds fewer than ControllerImageSize characters; the writers cut or
// refuse longer values.
class TGlobEnv : public ProjectEnv
{
public:
    TGlobEnv() = default;

    QString PanelModelFile;
    QString PanelEditorPath;
    uint16_t TemplateLanguageId = 0;
    int32_t TextLanguage = 0;
    uint8_t OpenLastProject = 0;
    uint8_t AutoOpenPort = 1;
    uint8_t AutoReopenPort = 0;
    QString ScpConfigFile;
    // The two protection switches of the settings file are kept as read; the access
    // gates honour them only in developer mode.
    uint8_t ShowProtectionPassword = 0;
    uint8_t DisableProtection = 0;
    QString ProfileFile;
    QString TemplateDir;
    QString ImagesDir;
    QString ControllerImage;
    QString EMail;
    QString ContactText;
    std::array<QString, SlidePictureCount> SlidePictures;
};

// The one instance, created on the first call.
TGlobEnv *GetGlobEnv();
// Destroys the instance; the objects its pointers refer to are freed by their owners.
void FreeGlobEnv();

// Selects the user-interface language of `env` from the user's language and configures
// the text lookup: Portuguese and Spanish users get 1046 and the Portuguese texts, the
// others 1033 and the English texts.
void SelectLanguage(TGlobEnv &env);
void SelectLanguageFor(TGlobEnv &env, int userLanguageId);
