/*
 * Holds one settings object, built on first use and shared by reference.
 */
#include "devsetup/NetworkSearchSettings.h"

NetworkSearchSettings &CurrentNetworkSearchSettings()
{
    static NetworkSearchSettings settings;
    return settings;
}
