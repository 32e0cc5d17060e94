#pragma once

#include <QString>

class QObject;

// Gives every widget and action whose integer property "tag" is above 10000 the text
// of that id in the current language: captions, texts, hints and list items by kind
// of control. Forms call TranslateComponentTree on themselves once built.

// 0, or 15425 at the first object whose tag has no text; the walk stops there.
int TranslateComponentTree(QObject *component);
// 0 or 15425; this object only.
int TranslateComponent(QObject *component);
// The stored language choice: always 0800h (none stored; the system language applies).
int ReadLanguageSetting(const QString &settingsPath, const QString &section);

// The translation tag of an object (0 when it has none).
int componentTag(const QObject *component);
void setComponentTag(QObject *component, int tag);
