#pragma once

#include <QString>

// The Firebird client reads its configuration (firebird.conf, the engine's plugins, the
// character-set library) from the folder named by the FIREBIRD variable, once, at its first use.
// An embedded database file can be open in several processes at once (the program,
// integrador-cli, the demo seeder) only when every one of them runs the engine in SuperClassic
// mode; the programs bring a configuration folder of their own that says so.
namespace Database::EngineConfiguration {

// Sets FIREBIRD to the programs' own folder. A FIREBIRD already set is kept: whoever points the
// client at a Firebird installation of their own configures that one (ServerMode = SuperClassic
// there, for the programs to share files). Call it first thing in main, before any thread runs
// and before the client library is used. Without a folder nothing is set, and the client keeps
// Debian's configuration (one process per embedded file).
void apply();

// The programs' own folder: "firebird" beside the executable (the build tree, or a copy of the
// programs in a folder of their own), or in the private library folder of an installed program;
// the first that holds a firebird.conf. Empty when there is none.
QString ownFolder();

} // namespace Database::EngineConfiguration
