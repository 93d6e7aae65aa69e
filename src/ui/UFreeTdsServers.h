#pragma once
// The server names of the FreeTDS configuration (the sections of freetds.conf other than
// "global"), which the SQL Server logon offers beside plain host names.
#include <istream>
#include <string>
#include <vector>

namespace quarrow::ui {

// The section names of one freetds.conf text, in order, without "global" and duplicates.
std::vector<std::string> FreeTdsServerNames(std::istream& conf);
// The names of $FREETDSCONF (or /etc/freetds/freetds.conf) and ~/.freetds.conf.
std::vector<std::string> ConfiguredFreeTdsServers();

}  // namespace quarrow::ui
