#pragma once

#include <QHostAddress>

#include <cstdint>

// Where the network search windows send their broadcasts: the address and the ports of
// the Ethernet modules and of the controllers. One value for the running program.
struct NetworkSearchSettings
{
    QHostAddress broadcast{QHostAddress::Broadcast};
    uint16_t modulePort = 65530;
    uint16_t devicePort = 65520;
};

NetworkSearchSettings &CurrentNetworkSearchSettings();
