/*
 * Lists, in run order, every schema step of the configuration database, each pairing a step name
 * with one SQL statement or one importer; TDatabaseMigration_1_0 has neither. Each importer
 * follows the step that creates its table: 0_7 after the process tables of 0_1 to 0_6, 0_16 after
 * EMAIL (0_15), 0_41 after CONNECTION (0_40). Order matters elsewhere too: 0_43 and 0_44 read
 * FLCONNECTION before 0_45 clears it and 0_46 renames it. The session's up-to-date check compares
 * the version of the last entry with a body against VERSIONDATABASE, so appending such an entry
 * makes existing stores migrate again.
 */
#include "store/ubSQLiteMigration.h"

#include "store/ubSQLiteMigrationConnection.h"
#include "store/ubSQLiteMigrationEmail.h"
#include "store/ubSQLiteMigrationFileToDatabase.h"

namespace vc {

namespace {
// Turns an importer class into a plain function of the step's connection, so the table can hold
// &Importar<T> in the same slot type for every importer step. The type must be constructible from
// a TDbConnection& and have an Execute() callable on a temporary. The three instantiations are
// TSQLiteMigrationFileToDatabase, TSQLiteMigrationEmail and TSQLiteMigrationConnection.
template <typename TImportador> void Importar(TDbConnection& AConnection) {
  // The importer is a temporary: it is built, runs Execute once and is destroyed at the end of
  // this statement. No importer state carries over to a later step or to a later run of the chain.
  // An exception from the constructor or from Execute is not caught here and passes to whoever
  // runs the step.
  TImportador(AConnection).Execute();
}
} // namespace

// Every statement exactly as it runs; the order is the order of the chain.
const std::vector<TPassoMigracao> PassosMigracao = {
    {"TDatabaseMigration_0_0",
     "CREATE TABLE VERSIONDATABASE(              ID INTEGER PRIMARY KEY AUTOINCREMENT,             "
     " MAJOR INTEGER NOT NULL,              MINOR INTEGER NOT NULL)",
     nullptr},
    {"TDatabaseMigration_0_1",
     "CREATE TABLE PROCESS(              ID INTEGER PRIMARY KEY AUTOINCREMENT,              DSNAME "
     "TEXT NOT NULL,              DSDESCRIPTION TEXT,              FLCOMPANY INTEGER NOT NULL,     "
     "         DSCOMPANY TEXT,              FLEXECUTION INTEGER,              DSEXECUTION TEXT,    "
     "          FLEMAIL INTEGER,              FLRETURNJSON INTEGER,              FLTRANSACTION "
     "INTEGER)",
     nullptr},
    {"TDatabaseMigration_0_2",
     "CREATE TABLE PROCESSACTION(              ID INTEGER PRIMARY KEY,              IDPROCESS "
     "INTEGER REFERENCES PROCESS(ID),              FLTYPE INTEGER,              NRORDER INTEGER)",
     nullptr},
    {"TDatabaseMigration_0_3",
     "CREATE TABLE PROCESSACTIONSQL(              ID INTEGER PRIMARY KEY REFERENCES "
     "PROCESSACTION(ID) ON DELETE CASCADE,              DSSQL TEXT,              DSVARIABLES TEXT, "
     "             FLTYPE INTEGER)",
     nullptr},
    {"TDatabaseMigration_0_4",
     "CREATE TABLE PROCESSACTIONTRANSMIT(              ID INTEGER PRIMARY KEY REFERENCES "
     "PROCESSACTION(ID) ON DELETE CASCADE,              DSURL TEXT)",
     nullptr},
    {"TDatabaseMigration_0_5",
     "CREATE TABLE PROCESSACTIONLOG(              ID INTEGER PRIMARY KEY REFERENCES "
     "PROCESSACTION(ID) ON DELETE CASCADE,              FLLEVEL INTEGER,              DSMESSAGE "
     "TEXT)",
     nullptr},
    {"TDatabaseMigration_0_6",
     "CREATE TABLE PROCESSACTIONLOOPSTART(              ID INTEGER PRIMARY KEY REFERENCES "
     "PROCESSACTION(ID) ON DELETE CASCADE,              FLDATATYPE INTEGER,              "
     "DSSTARTVARIABLE TEXT,              VLENDCONSTANT INTEGER,              VLSTARTVALUE INTEGER, "
     "             VLENDVALUE INTEGER,              FLSTARTDATE INTEGER,              FLENDDATE "
     "INTEGER,              FLDATEINCREMENT INTEGER)",
     nullptr},
    {"TDatabaseMigration_0_7", nullptr, &Importar<TSQLiteMigrationFileToDatabase>},
    {"TDatabaseMigration_0_8", "ALTER TABLE PROCESS         ADD FLCONNECTION INTEGER", nullptr},
    {"TDatabaseMigration_0_9", "UPDATE PROCESS    SET FLCONNECTION = 0", nullptr},
    {"TDatabaseMigration_0_10", "ALTER TABLE PROCESSACTIONSQL         ADD FLCONNECTION INTEGER",
     nullptr},
    {"TDatabaseMigration_0_11", "UPDATE PROCESSACTIONSQL    SET FLCONNECTION = 0", nullptr},
    {"TDatabaseMigration_0_12", "ALTER TABLE PROCESSACTIONTRANSMIT         ADD FLPROTOCOL INTEGER",
     nullptr},
    {"TDatabaseMigration_0_13", "ALTER TABLE PROCESSACTIONTRANSMIT         ADD FLCONTENT INTEGER",
     nullptr},
    {"TDatabaseMigration_0_14",
     "UPDATE PROCESSACTIONTRANSMIT    SET FLPROTOCOL = 0,        FLCONTENT = 0 ", nullptr},
    {"TDatabaseMigration_0_15",
     "CREATE TABLE EMAIL(              ID INTEGER PRIMARY KEY AUTOINCREMENT,              DSHOST "
     "TEXT NOT NULL,              VLPORT INTEGER NOT NULL,              DSACCOUNT TEXT NOT NULL,   "
     "           DSUSER TEXT NOT NULL,              DSPASS TEXT,              DSRECIPIENT TEXT NOT "
     "NULL,              ISTLS INTEGER NOT NULL,              FLTLSTYPE INTEGER,              "
     "FLTLSVERSION INTEGER)",
     nullptr},
    {"TDatabaseMigration_0_16", nullptr, &Importar<TSQLiteMigrationEmail>},
    {"TDatabaseMigration_0_17", "ALTER TABLE PROCESSACTIONTRANSMIT         ADD DSUSERNAME TEXT",
     nullptr},
    {"TDatabaseMigration_0_18", "ALTER TABLE PROCESSACTIONTRANSMIT         ADD DSPASSWORD TEXT",
     nullptr},
    {"TDatabaseMigration_0_19", "ALTER TABLE PROCESSACTIONTRANSMIT         ADD DSFTPFILE TEXT",
     nullptr},
    {"TDatabaseMigration_0_20", "ALTER TABLE PROCESSACTIONTRANSMIT         ADD ISFTPSSL INTEGER",
     nullptr},
    {"TDatabaseMigration_0_21", "UPDATE PROCESSACTIONTRANSMIT    SET ISFTPSSL = 0", nullptr},
    {"TDatabaseMigration_0_22",
     "CREATE TABLE PROCESSACTIONEMAIL(              ID INTEGER PRIMARY KEY REFERENCES "
     "PROCESSACTION(ID) ON DELETE CASCADE,              IDEMAIL INTEGER REFERENCES EMAIL,          "
     "    FLCONTENT INTEGER,              DSFILE TEXT,              DSSUBJECT TEXT,              "
     "DSMESSAGE TEXT)",
     nullptr},
    {"TDatabaseMigration_0_23", "ALTER TABLE PROCESSACTIONSQL         ADD DSCSVSEPARATORVALUE TEXT",
     nullptr},
    {"TDatabaseMigration_0_24", "ALTER TABLE PROCESSACTIONSQL         ADD ISCSVHEADER INTEGER",
     nullptr},
    {"TDatabaseMigration_0_25",
     "UPDATE PROCESSACTIONSQL    SET DSCSVSEPARATORVALUE = ';',        ISCSVHEADER = 0", nullptr},
    {"TDatabaseMigration_0_26",
     "ALTER TABLE PROCESSACTIONTRANSMIT         ADD NRRETRYCOUNT INTEGER", nullptr},
    {"TDatabaseMigration_0_27", "UPDATE PROCESSACTIONTRANSMIT    SET NRRETRYCOUNT = 0", nullptr},
    {"TDatabaseMigration_0_28",
     "CREATE TABLE PROCESSACTIONFOREACHSTART(              ID INTEGER PRIMARY KEY REFERENCES "
     "PROCESSACTION(ID) ON DELETE CASCADE,              DSVARIABLE TEXT NOT NULL,              "
     "DSLOOPVARIABLE TEXT NOT NULL)",
     nullptr},
    {"TDatabaseMigration_0_29",
     "CREATE TABLE PROCESSACTIONVARIABLESET(              ID INTEGER PRIMARY KEY REFERENCES "
     "PROCESSACTION(ID) ON DELETE CASCADE,              DSVARIABLE TEXT NOT NULL,              "
     "DSVALUE TEXT,              ISONLYIFEMPTY INTEGER)",
     nullptr},
    {"TDatabaseMigration_0_30",
     "ALTER TABLE PROCESSACTIONTRANSMIT         ADD DSFTPFILESOURCE TEXT", nullptr},
    {"TDatabaseMigration_0_31", "ALTER TABLE PROCESSACTIONTRANSMIT         ADD DSFILEGROUP TEXT",
     nullptr},
    {"TDatabaseMigration_0_32",
     "CREATE TABLE USER(              ID INTEGER PRIMARY KEY AUTOINCREMENT,              USERNAME "
     "TEXT NOT NULL,              PERSONNAME TEXT NOT NULL,              PASSWORD TEXT,            "
     "  VALIDITY TEXT)",
     nullptr},
    {"TDatabaseMigration_0_33", "CREATE UNIQUE INDEX USER_UI_USERNAME ON USER(USERNAME);", nullptr},
    {"TDatabaseMigration_0_34", "ALTER TABLE PROCESS         ADD IDTEMPLATE INTEGER", nullptr},
    {"TDatabaseMigration_0_35", "ALTER TABLE PROCESS ADD IDMODULO INTEGER", nullptr},
    {"TDatabaseMigration_0_36",
     "CREATE TABLE PROCESSACTIONHTTPREQUISITION(              ID INTEGER PRIMARY KEY REFERENCES "
     "PROCESSACTION(ID) ON DELETE CASCADE,              DSURL TEXT,              "
     "AUTHENTICATIONTYPE INTEGER,              REQUESTMETHODTYPE INTEGER,              TIMEOUT "
     "INTEGER,              CUSTOMHEADER TEXT)",
     nullptr},
    {"TDatabaseMigration_0_37",
     "CREATE TABLE PROCESSACTIONAUTHORIZATIONBEARER(              ID INTEGER PRIMARY KEY "
     "REFERENCES PROCESSACTION(ID) ON DELETE CASCADE,              DSURL TEXT,              DSBODY "
     "TEXT,              DSRETURNVARIABLE TEXT)",
     nullptr},
    {"TDatabaseMigration_0_38", "ALTER TABLE PROCESSACTIONHTTPREQUISITION         ADD DSBODY TEXT",
     nullptr},
    {"TDatabaseMigration_0_39", "ALTER TABLE PROCESS ADD ISINTERNALSERVICE INTEGER", nullptr},
    {"TDatabaseMigration_0_40",
     "CREATE TABLE CONNECTION(              ID INTEGER PRIMARY KEY AUTOINCREMENT,              "
     "NAME TEXT NOT NULL)",
     nullptr},
    {"TDatabaseMigration_0_41", nullptr, &Importar<TSQLiteMigrationConnection>},
    {"TDatabaseMigration_0_42",
     "ALTER TABLE PROCESS ADD IDCONNECTION INTEGER REFERENCES CONNECTION(ID)", nullptr},
    {"TDatabaseMigration_0_43", "UPDATE PROCESS    SET IDCONNECTION = 1  WHERE FLCONNECTION = 0;",
     nullptr},
    {"TDatabaseMigration_0_44", "UPDATE PROCESS    SET IDCONNECTION = 2  WHERE FLCONNECTION = 1;",
     nullptr},
    {"TDatabaseMigration_0_45", "UPDATE PROCESS SET FLCONNECTION = NULL;", nullptr},
    {"TDatabaseMigration_0_46",
     "ALTER TABLE PROCESS RENAME COLUMN FLCONNECTION TO FLCONNECTION_REMOVED;", nullptr},
    {"TDatabaseMigration_0_47",
     "ALTER TABLE PROCESSACTIONSQL ADD IDCONNECTION INTEGER REFERENCES CONNECTION(ID)", nullptr},
    {"TDatabaseMigration_0_48",
     "UPDATE PROCESSACTIONSQL    SET IDCONNECTION = 1  WHERE FLCONNECTION = 0;", nullptr},
    {"TDatabaseMigration_0_49",
     "UPDATE PROCESSACTIONSQL    SET IDCONNECTION = 2  WHERE FLCONNECTION = 1;", nullptr},
    {"TDatabaseMigration_0_50", "UPDATE PROCESSACTIONSQL SET FLCONNECTION = NULL;", nullptr},
    {"TDatabaseMigration_0_51",
     "ALTER TABLE PROCESSACTIONSQL RENAME COLUMN FLCONNECTION TO FLCONNECTION_REMOVED;", nullptr},
    {"TDatabaseMigration_0_52",
     "CREATE TABLE PROCESSACTIONPYTHONSCRIPT(              ID INTEGER PRIMARY KEY REFERENCES "
     "PROCESSACTION(ID) ON DELETE CASCADE,              DSSCRIPT TEXT)",
     nullptr},
    {"TDatabaseMigration_0_53", "ALTER TABLE PROCESSACTIONSQL         ADD ISSAVEFILE INTEGER",
     nullptr},
    {"TDatabaseMigration_0_54", "UPDATE PROCESSACTIONSQL    SET ISSAVEFILE = 0", nullptr},
    {"TDatabaseMigration_0_55", "ALTER TABLE PROCESSACTIONSQL         ADD DSFILE TEXT", nullptr},
    {"TDatabaseMigration_0_56", "ALTER TABLE PROCESSACTIONSQL         ADD ISCSVQUOTESTRING INTEGER",
     nullptr},
    {"TDatabaseMigration_0_57", "UPDATE PROCESSACTIONSQL SET ISCSVQUOTESTRING = 1", nullptr},
    {"TDatabaseMigration_0_58", "ALTER TABLE PROCESSACTIONTRANSMIT         ADD DSKEYFILE TEXT",
     nullptr},
    {"TDatabaseMigration_0_59", "ALTER TABLE PROCESSACTIONTRANSMIT         ADD DSKEYFILEPASS TEXT",
     nullptr},
    {"TDatabaseMigration_1_0", nullptr, nullptr}, // empty body
    // Release 1, written for both back ends: a process whose runs never overlap.
    {"TDatabaseMigration_1_1", "ALTER TABLE PROCESS ADD FLEXCLUSIVE INTEGER NOT NULL DEFAULT 0",
     nullptr},
    // The variables a caller of the API may set, one name per line; none for the processes
    // there are (NULL).
    {"TDatabaseMigration_1_2", "ALTER TABLE PROCESS ADD DSAPIVARIABLES TEXT", nullptr},
    // A process's schedules, in the user's order. DTSINCE: the instant (ms UTC) from which
    // its ticks count (made, changed or switched on then): nothing before it is missed.
    {"TDatabaseMigration_1_3",
     "CREATE TABLE PROCESSSCHEDULE(ID INTEGER PRIMARY KEY AUTOINCREMENT, IDPROCESS INTEGER NOT "
     "NULL REFERENCES PROCESS(ID) ON DELETE CASCADE, NRORDER INTEGER NOT NULL, DSEXPRESSION TEXT "
     "NOT NULL, DSTIMEZONE TEXT NOT NULL, ISACTIVE INTEGER NOT NULL, FLMISSED INTEGER NOT NULL, "
     "FLOVERLAP INTEGER NOT NULL, NRRETRIES INTEGER NOT NULL, NRRETRYPAUSE INTEGER NOT NULL, "
     "DTSINCE BIGINT NOT NULL)",
     nullptr},
    // A schedule's ticks: the row is the claim (whoever inserts it runs the tick), then the
    // tick's state, its server, its run and its attempt. Times in ms UTC.
    {"TDatabaseMigration_1_4",
     "CREATE TABLE SCHEDULETICK(ID INTEGER PRIMARY KEY AUTOINCREMENT, IDSCHEDULE INTEGER NOT "
     "NULL, IDPROCESS INTEGER NOT NULL, DTTICK BIGINT NOT NULL, FLSTATE INTEGER NOT NULL, "
     "FLORIGIN INTEGER NOT NULL, NRATTEMPT INTEGER NOT NULL, NRSKIPPED INTEGER NOT NULL, "
     "NRTAKEOVER INTEGER NOT NULL, DSSERVER TEXT NOT NULL, DTCLAIMED BIGINT NOT NULL, DTSTARTED "
     "BIGINT, DTENDED BIGINT, IDEXECUTION INTEGER, DSERROR TEXT, FLALERT INTEGER NOT NULL "
     "DEFAULT 0, UNIQUE (IDSCHEDULE, DTTICK))",
     nullptr},
    // The servers on the store and when each was last seen (ms UTC).
    {"TDatabaseMigration_1_5",
     "CREATE TABLE SERVERNODE(DSSERVER TEXT NOT NULL PRIMARY KEY, DSHOST TEXT NOT NULL, DTSTARTED "
     "BIGINT NOT NULL, DTSEEN BIGINT NOT NULL)",
     nullptr},
    // The ticks still open (claimed, running, failed with tries left, waiting) are looked up
    // by state.
    {"TDatabaseMigration_1_6", "CREATE INDEX SCHEDULETICK_STATE ON SCHEDULETICK(FLSTATE, DTTICK)",
     nullptr},
};

} // namespace vc
