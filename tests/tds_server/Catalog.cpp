#include "Catalog.h"

#include <cctype>

#include "Collation.h"
#include "Sqlite.h"

namespace tds {

namespace {

constexpr const char* kCatalogTables = R"SQL(
CREATE TABLE IF NOT EXISTS %P_tds_schemas(schema_id int PRIMARY KEY, name nvarchar(128) COLLATE tds_ci_as UNIQUE, principal_id int);
CREATE TABLE IF NOT EXISTS %P_tds_objects(object_id int PRIMARY KEY, name nvarchar(128) COLLATE tds_ci_as, schema_id int,
  parent_object_id int, type char(2), type_desc nvarchar(60), create_date datetime, modify_date datetime,
  storage_name TEXT, identity_seed bigint, identity_increment bigint, identity_current bigint);
CREATE TABLE IF NOT EXISTS %P_tds_columns(object_id int, column_id int, name nvarchar(128) COLLATE tds_ci_as, type_decl TEXT,
  system_type_id tinyint, max_length smallint, precision tinyint, scale tinyint, collation_name nvarchar(128),
  is_nullable bit, is_identity bit, is_computed bit, default_text nvarchar(4000), default_expr TEXT, default_object_id int,
  data_type nvarchar(128), char_max_length int, char_octet_length int, numeric_precision tinyint,
  numeric_precision_radix smallint, numeric_scale int, datetime_precision smallint, character_set_name nvarchar(128),
  PRIMARY KEY(object_id, column_id));
CREATE TABLE IF NOT EXISTS %P_tds_indexes(object_id int, index_id int, name nvarchar(128) COLLATE tds_ci_as, type tinyint,
  type_desc nvarchar(60), is_unique bit, is_primary_key bit, is_unique_constraint bit, storage_name TEXT,
  PRIMARY KEY(object_id, index_id));
CREATE TABLE IF NOT EXISTS %P_tds_index_columns(object_id int, index_id int, index_column_id int, column_id int,
  key_ordinal int, is_descending_key bit, is_included_column bit);
CREATE TABLE IF NOT EXISTS %P_tds_foreign_keys(object_id int, parent_object_id int, referenced_object_id int);
)SQL";

constexpr const char* kCatalogViews = R"SQL(
CREATE VIEW IF NOT EXISTS "sys.schemas" AS SELECT name, schema_id, principal_id FROM _tds_schemas;
CREATE VIEW IF NOT EXISTS "sys.objects" AS SELECT name, object_id, NULL AS principal_id, schema_id, parent_object_id,
  type, type_desc, create_date, modify_date, 0 AS is_ms_shipped, 0 AS is_published, 0 AS is_schema_published FROM _tds_objects;
CREATE VIEW IF NOT EXISTS "sys.tables" AS SELECT name, object_id, NULL AS principal_id, schema_id, parent_object_id,
  type, type_desc, create_date, modify_date, 0 AS is_ms_shipped FROM _tds_objects WHERE type = 'U ';
CREATE VIEW IF NOT EXISTS "sys.views" AS SELECT name, object_id, NULL AS principal_id, schema_id, parent_object_id,
  type, type_desc, create_date, modify_date, 0 AS is_ms_shipped FROM _tds_objects WHERE type = 'V ';
CREATE VIEW IF NOT EXISTS "sys.columns" AS SELECT object_id, name, column_id, system_type_id,
  system_type_id AS user_type_id, max_length, precision, scale, collation_name, is_nullable, 0 AS is_ansi_padded,
  0 AS is_rowguidcol, is_identity, is_computed, default_object_id FROM _tds_columns;
CREATE VIEW IF NOT EXISTS "sys.indexes" AS SELECT object_id, name, index_id, type, type_desc, is_unique,
  1 AS data_space_id, 0 AS ignore_dup_key, is_primary_key, is_unique_constraint, 0 AS fill_factor, 0 AS is_padded,
  0 AS is_disabled, 0 AS is_hypothetical, 1 AS allow_row_locks, 1 AS allow_page_locks, 0 AS has_filter FROM _tds_indexes;
CREATE VIEW IF NOT EXISTS "sys.index_columns" AS SELECT object_id, index_id, index_column_id, column_id, key_ordinal,
  0 AS partition_ordinal, is_descending_key, is_included_column FROM _tds_index_columns;
CREATE VIEW IF NOT EXISTS "sys.identity_columns" AS SELECT c.object_id, c.name, c.column_id, c.system_type_id,
  c.max_length, c.precision, c.scale, c.is_nullable, c.is_identity, o.identity_seed AS seed_value,
  o.identity_increment AS increment_value, o.identity_current AS last_value
  FROM _tds_columns c JOIN _tds_objects o ON o.object_id = c.object_id WHERE c.is_identity = 1;
CREATE VIEW IF NOT EXISTS "sys.foreign_keys" AS SELECT o.name, f.object_id, o.schema_id, f.parent_object_id,
  f.referenced_object_id, 'F ' AS type FROM _tds_foreign_keys f JOIN _tds_objects o ON o.object_id = f.object_id;
CREATE VIEW IF NOT EXISTS "sys.types" AS SELECT 'int' AS name, 56 AS system_type_id, 56 AS user_type_id;
CREATE VIEW IF NOT EXISTS "INFORMATION_SCHEMA.SCHEMATA" AS SELECT %D AS CATALOG_NAME, name AS SCHEMA_NAME,
  CASE WHEN schema_id < 16384 THEN name ELSE name END AS SCHEMA_OWNER, NULL AS DEFAULT_CHARACTER_SET_CATALOG,
  NULL AS DEFAULT_CHARACTER_SET_SCHEMA, 'iso_1' AS DEFAULT_CHARACTER_SET_NAME FROM _tds_schemas;
CREATE VIEW IF NOT EXISTS "INFORMATION_SCHEMA.TABLES" AS SELECT %D AS TABLE_CATALOG, s.name AS TABLE_SCHEMA,
  o.name AS TABLE_NAME, CASE o.type WHEN 'U ' THEN 'BASE TABLE' ELSE 'VIEW' END AS TABLE_TYPE
  FROM _tds_objects o JOIN _tds_schemas s ON s.schema_id = o.schema_id WHERE o.type IN ('U ', 'V ');
CREATE VIEW IF NOT EXISTS "INFORMATION_SCHEMA.COLUMNS" AS SELECT %D AS TABLE_CATALOG, s.name AS TABLE_SCHEMA,
  o.name AS TABLE_NAME, c.name AS COLUMN_NAME, c.column_id AS ORDINAL_POSITION, c.default_text AS COLUMN_DEFAULT,
  CASE WHEN c.is_nullable = 1 THEN 'YES' ELSE 'NO' END AS IS_NULLABLE, c.data_type AS DATA_TYPE,
  c.char_max_length AS CHARACTER_MAXIMUM_LENGTH, c.char_octet_length AS CHARACTER_OCTET_LENGTH,
  c.numeric_precision AS NUMERIC_PRECISION, c.numeric_precision_radix AS NUMERIC_PRECISION_RADIX,
  c.numeric_scale AS NUMERIC_SCALE, c.datetime_precision AS DATETIME_PRECISION,
  NULL AS CHARACTER_SET_CATALOG, NULL AS CHARACTER_SET_SCHEMA, c.character_set_name AS CHARACTER_SET_NAME,
  NULL AS COLLATION_CATALOG, NULL AS COLLATION_SCHEMA, c.collation_name AS COLLATION_NAME,
  NULL AS DOMAIN_CATALOG, NULL AS DOMAIN_SCHEMA, NULL AS DOMAIN_NAME
  FROM _tds_columns c JOIN _tds_objects o ON o.object_id = c.object_id JOIN _tds_schemas s ON s.schema_id = o.schema_id
  WHERE o.type IN ('U ', 'V ');
)SQL";

std::string Expand(std::string text, const std::string& prefix, const std::string& database) {
  for (size_t pos; (pos = text.find("%P")) != std::string::npos;) text.replace(pos, 2, prefix);
  for (size_t pos; (pos = text.find("%D")) != std::string::npos;) text.replace(pos, 2, SqliteLiteral(database));
  return text;
}

int64_t ScalarInt(sqlite3* db, const std::string& sql, int64_t fallback) {
  Stmt stmt = Prepare(db, sql);
  if (sqlite3_step(stmt.get()) == SQLITE_ROW && sqlite3_column_type(stmt.get(), 0) != SQLITE_NULL) {
    return sqlite3_column_int64(stmt.get(), 0);
  }
  return fallback;
}

void Step(sqlite3* db, sqlite3_stmt* stmt) {
  int rc = sqlite3_step(stmt);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw StorageError(sqlite3_errmsg(db));
}

std::string Now() {
  time_t t = time(nullptr);
  tm local{};
  localtime_r(&t, &local);
  char buffer[32];
  strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S.000", &local);
  return buffer;
}

// INFORMATION_SCHEMA facts of a column type.
struct InfoSchemaFacts {
  Value charMax, octetMax, precision, radix, scale, datetimePrecision, charset, collation;
};

InfoSchemaFacts FactsOf(const SqlType& t) {
  InfoSchemaFacts f;
  if (IsStringType(t.id)) {
    int chars = t.IsMax() ? -1 : t.length;
    if (t.id == TypeId::Text) chars = 2147483647;
    if (t.id == TypeId::NText) chars = 1073741823;
    if (t.id == TypeId::Xml) chars = -1;
    f.charMax = Value::MakeInt(chars);
    int octets = chars < 0 ? -1 : (IsNCharType(t.id) && t.id != TypeId::NText ? chars * 2 : chars);
    if (t.id == TypeId::NText) octets = 2147483646;
    f.octetMax = Value::MakeInt(octets);
    if (t.id != TypeId::Xml) {
      f.charset = Value::MakeText(IsNCharType(t.id) ? "UNICODE" : "iso_1");
      f.collation = Value::MakeText("SQL_Latin1_General_CP1_CI_AS");
    }
  } else if (IsBinaryType(t.id) && t.id != TypeId::Timestamp) {
    int bytes = t.IsMax() ? -1 : t.length;
    if (t.id == TypeId::Image) bytes = 2147483647;
    f.charMax = Value::MakeInt(bytes);
    f.octetMax = Value::MakeInt(bytes);
  } else if (IsIntegerType(t.id) || IsExactNumeric(t.id) || t.id == TypeId::Float || t.id == TypeId::Real) {
    f.precision = Value::MakeInt(ReportedPrecision(t));
    bool approximate = t.id == TypeId::Float || t.id == TypeId::Real;
    f.radix = Value::MakeInt(approximate ? 2 : 10);
    if (!approximate) f.scale = Value::MakeInt(t.scale);
  } else if (IsTemporal(t.id)) {
    int precision = t.id == TypeId::DateTime ? 3 : t.id == TypeId::SmallDateTime || t.id == TypeId::Date ? 0 : t.scale;
    f.datetimePrecision = Value::MakeInt(precision);
  }
  return f;
}

std::string ColumnStorageDecl(const ColumnDef& c) {
  std::string decl = SqliteName(c.name) + " " + SqliteDeclaration(c.type);
  if (IsStringType(c.type.id)) {
    decl += std::string(" COLLATE ") + CollationFor(c.collation.empty() ? "database_default" : c.collation,
                                                   IsNCharType(c.type.id));
  } else if (IsExactNumeric(c.type.id)) {
    decl += std::string(" COLLATE ") + kDecimalCollation;
  }
  return decl;
}

}  // namespace

int TableInfo::FindColumn(const std::string& columnName) const {
  for (size_t i = 0; i < columns.size(); ++i) {
    if (sqlite3_stricmp(columns[i].name.c_str(), columnName.c_str()) == 0) return static_cast<int>(i);
  }
  return -1;
}

void Catalog::Ensure(sqlite3* db, const std::string& databaseName) {
  if (ScalarInt(db, "SELECT count(*) FROM sqlite_master WHERE name = '_tds_schemas'", 0) > 0) return;
  Exec(db, "BEGIN");
  Exec(db, Expand(kCatalogTables, "main.", databaseName));
  Exec(db, Expand(kCatalogViews, "", databaseName));
  Exec(db,
       "INSERT INTO _tds_schemas VALUES (1,'dbo',1),(2,'guest',2),(3,'INFORMATION_SCHEMA',3),(4,'sys',4),"
       "(16384,'db_owner',16384),(16385,'db_accessadmin',16385),(16386,'db_securityadmin',16386),"
       "(16387,'db_ddladmin',16387),(16389,'db_backupoperator',16389),(16390,'db_datareader',16390),"
       "(16391,'db_datawriter',16391),(16392,'db_denydatareader',16392),(16393,'db_denydatawriter',16393)");
  Exec(db, "COMMIT");
}

void Catalog::EnsureTemp(sqlite3* db) {
  Exec(db, Expand(kCatalogTables, "temp.", ""));
  Exec(db, "INSERT OR IGNORE INTO temp._tds_schemas VALUES (1,'dbo',1)");
}

std::optional<int64_t> Catalog::SchemaId(const std::string& schema) const {
  Stmt stmt = Prepare(db_, "SELECT schema_id FROM " + T("_tds_schemas") + " WHERE name = ?1");
  Bind(stmt.get(), 1, Value::MakeText(temp_ ? "dbo" : schema));
  if (sqlite3_step(stmt.get()) == SQLITE_ROW) return sqlite3_column_int64(stmt.get(), 0);
  return std::nullopt;
}

void Catalog::CreateSchema(const std::string& schema) {
  int64_t id = ScalarInt(db_, "SELECT max(schema_id) FROM " + T("_tds_schemas") + " WHERE schema_id < 16384", 4) + 1;
  if (id < 5) id = 5;
  Stmt stmt = Prepare(db_, "INSERT INTO " + T("_tds_schemas") + " VALUES (?1, ?2, 1)");
  Bind(stmt.get(), 1, Value::MakeInt(id));
  Bind(stmt.get(), 2, Value::MakeText(schema));
  Step(db_, stmt.get());
}

int64_t Catalog::NewObjectId() {
  // Temporary objects get negative ids, as tempdb's are unrelated to the database's.
  int64_t base = temp_ ? -1000000000 : 245575910;
  return ScalarInt(db_, "SELECT max(object_id) FROM " + T("_tds_objects"), base) + 16;
}

std::optional<int64_t> Catalog::ObjectId(const std::string& schema, const std::string& name) const {
  auto schemaId = SchemaId(schema);
  if (!schemaId) return std::nullopt;
  Stmt stmt = Prepare(db_, "SELECT object_id FROM " + T("_tds_objects") + " WHERE schema_id = ?1 AND name = ?2");
  Bind(stmt.get(), 1, Value::MakeInt(*schemaId));
  Bind(stmt.get(), 2, Value::MakeText(name));
  if (sqlite3_step(stmt.get()) == SQLITE_ROW) return sqlite3_column_int64(stmt.get(), 0);
  return std::nullopt;
}

bool Catalog::ObjectExists(const std::string& schema, const std::string& name) const {
  return ObjectId(schema, name).has_value();
}

std::vector<ColumnDef> Catalog::LoadColumns(int64_t objectId) const {
  std::vector<ColumnDef> columns;
  Stmt stmt = Prepare(db_, "SELECT c.name, c.type_decl, c.is_nullable, c.is_identity, c.default_text, c.default_expr, "
                           "c.column_id, o.identity_seed, o.identity_increment FROM " + T("_tds_columns") +
                               " c JOIN " + T("_tds_objects") +
                               " o ON o.object_id = c.object_id WHERE c.object_id = ?1 ORDER BY c.column_id");
  Bind(stmt.get(), 1, Value::MakeInt(objectId));
  while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
    ColumnDef c;
    c.name = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
    c.type = FromSqliteDeclaration(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 1))).value_or(SqlType{});
    c.nullable = sqlite3_column_int(stmt.get(), 2) != 0;
    c.identity = sqlite3_column_int(stmt.get(), 3) != 0;
    if (sqlite3_column_type(stmt.get(), 4) != SQLITE_NULL) {
      c.defaultText = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 4));
      c.defaultExpr = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 5));
    }
    c.columnId = sqlite3_column_int(stmt.get(), 6);
    c.identitySeed = sqlite3_column_int64(stmt.get(), 7);
    c.identityIncrement = sqlite3_column_int64(stmt.get(), 8);
    columns.push_back(std::move(c));
  }
  return columns;
}

std::vector<IndexDef> Catalog::LoadIndexes(int64_t objectId, const std::vector<ColumnDef>& columns) const {
  std::vector<IndexDef> indexes;
  Stmt stmt = Prepare(db_, "SELECT index_id, name, is_unique, is_primary_key, is_unique_constraint, type FROM " +
                               T("_tds_indexes") + " WHERE object_id = ?1 AND index_id > 0 ORDER BY index_id");
  Bind(stmt.get(), 1, Value::MakeInt(objectId));
  while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
    IndexDef ix;
    ix.indexId = sqlite3_column_int(stmt.get(), 0);
    ix.name = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 1));
    ix.unique = sqlite3_column_int(stmt.get(), 2) != 0;
    ix.primaryKey = sqlite3_column_int(stmt.get(), 3) != 0;
    ix.uniqueConstraint = sqlite3_column_int(stmt.get(), 4) != 0;
    ix.clustered = sqlite3_column_int(stmt.get(), 5) == 1;
    indexes.push_back(std::move(ix));
  }
  for (auto& ix : indexes) {
    Stmt cols = Prepare(db_, "SELECT column_id, is_descending_key FROM " + T("_tds_index_columns") +
                                 " WHERE object_id = ?1 AND index_id = ?2 ORDER BY key_ordinal");
    Bind(cols.get(), 1, Value::MakeInt(objectId));
    Bind(cols.get(), 2, Value::MakeInt(ix.indexId));
    while (sqlite3_step(cols.get()) == SQLITE_ROW) {
      int columnId = sqlite3_column_int(cols.get(), 0);
      for (const auto& c : columns) {
        if (c.columnId == columnId) ix.columns.push_back(c.name);
      }
      ix.descending.push_back(sqlite3_column_int(cols.get(), 1) != 0);
    }
  }
  return indexes;
}

std::optional<TableInfo> Catalog::FindTableById(int64_t objectId) const {
  Stmt stmt = Prepare(db_, "SELECT o.name, s.name, o.storage_name FROM " + T("_tds_objects") + " o JOIN " +
                               T("_tds_schemas") + " s ON s.schema_id = o.schema_id WHERE o.object_id = ?1 AND o.type = 'U '");
  Bind(stmt.get(), 1, Value::MakeInt(objectId));
  if (sqlite3_step(stmt.get()) != SQLITE_ROW) return std::nullopt;
  TableInfo info;
  info.objectId = objectId;
  info.name = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
  info.schema = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 1));
  info.storageName = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 2));
  info.temporary = temp_;
  info.columns = LoadColumns(objectId);
  info.indexes = LoadIndexes(objectId, info.columns);
  for (size_t i = 0; i < info.columns.size(); ++i) {
    if (info.columns[i].identity) info.identityColumn = static_cast<int>(i);
  }
  return info;
}

std::optional<TableInfo> Catalog::FindTable(const std::string& schema, const std::string& name) const {
  auto id = ObjectId(schema, name);
  if (!id) return std::nullopt;
  return FindTableById(*id);
}

bool Catalog::IndexNameExists(int64_t objectId, const std::string& name) const {
  Stmt stmt = Prepare(db_, "SELECT 1 FROM " + T("_tds_indexes") + " WHERE object_id = ?1 AND name = ?2");
  Bind(stmt.get(), 1, Value::MakeInt(objectId));
  Bind(stmt.get(), 2, Value::MakeText(name));
  return sqlite3_step(stmt.get()) == SQLITE_ROW;
}

TableInfo Catalog::CreateTable(const TableDef& def, bool temporary) {
  int64_t schemaId = SchemaId(def.schema).value_or(1);
  int64_t objectId = NewObjectId();
  std::string storage = std::string(temporary ? "temp." : "") + "o" + std::to_string(objectId < 0 ? -objectId : objectId);
  std::string storageBare = "o" + std::to_string(objectId < 0 ? -objectId : objectId);
  const ColumnDef* identity = nullptr;
  for (const auto& c : def.columns) {
    if (c.identity) identity = &c;
  }

  std::string ddl = std::string("CREATE ") + (temporary ? "TEMP " : "") + "TABLE " + SqliteName(storageBare) + " (";
  for (size_t i = 0; i < def.columns.size(); ++i) {
    if (i > 0) ddl += ", ";
    ddl += ColumnStorageDecl(def.columns[i]);
    if (!def.columns[i].nullable) ddl += " NOT NULL";
  }
  for (const auto& fk : def.foreignKeys) {
    auto ref = FindTable(fk.refSchema, fk.refTable);
    if (!ref) continue;
    ddl += ", FOREIGN KEY (";
    for (size_t i = 0; i < fk.columns.size(); ++i) ddl += (i ? ", " : "") + SqliteName(fk.columns[i]);
    ddl += ") REFERENCES " + SqliteName(ref->storageName) + " (";
    for (size_t i = 0; i < fk.refColumns.size(); ++i) ddl += (i ? ", " : "") + SqliteName(fk.refColumns[i]);
    ddl += ")";
  }
  ddl += ")";
  Exec(db_, ddl);

  std::string now = Now();
  {
    Stmt stmt = Prepare(db_, "INSERT INTO " + T("_tds_objects") +
                                 " VALUES (?1, ?2, ?3, 0, 'U ', 'USER_TABLE', ?4, ?4, ?5, ?6, ?7, NULL)");
    Bind(stmt.get(), 1, Value::MakeInt(objectId));
    Bind(stmt.get(), 2, Value::MakeText(def.name));
    Bind(stmt.get(), 3, Value::MakeInt(schemaId));
    Bind(stmt.get(), 4, Value::MakeText(now));
    Bind(stmt.get(), 5, Value::MakeText(storage));
    Bind(stmt.get(), 6, identity ? Value::MakeInt(identity->identitySeed) : Value::MakeNull());
    Bind(stmt.get(), 7, identity ? Value::MakeInt(identity->identityIncrement) : Value::MakeNull());
    Step(db_, stmt.get());
  }
  Stmt column = Prepare(db_, "INSERT INTO " + T("_tds_columns") +
                                 " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 0, ?12, ?13, 0, ?14, ?15, ?16, "
                                 "?17, ?18, ?19, ?20, ?21)");
  for (size_t i = 0; i < def.columns.size(); ++i) {
    const ColumnDef& c = def.columns[i];
    InfoSchemaFacts f = FactsOf(c.type);
    sqlite3_reset(column.get());
    Bind(column.get(), 1, Value::MakeInt(objectId));
    Bind(column.get(), 2, Value::MakeInt(static_cast<int64_t>(i) + 1));
    Bind(column.get(), 3, Value::MakeText(c.name));
    Bind(column.get(), 4, Value::MakeText(SqliteDeclaration(c.type)));
    Bind(column.get(), 5, Value::MakeInt(SystemTypeId(c.type.id)));
    Bind(column.get(), 6, Value::MakeInt(MaxLengthBytes(c.type)));
    Bind(column.get(), 7, Value::MakeInt(ReportedPrecision(c.type)));
    Bind(column.get(), 8, Value::MakeInt(ReportedScale(c.type)));
    Bind(column.get(), 9, c.collation.empty() || f.collation.IsNull() ? f.collation : Value::MakeText(c.collation));
    Bind(column.get(), 10, Value::MakeInt(c.nullable ? 1 : 0));
    Bind(column.get(), 11, Value::MakeInt(c.identity ? 1 : 0));
    Bind(column.get(), 12, c.defaultText.empty() ? Value::MakeNull() : Value::MakeText(c.defaultText));
    Bind(column.get(), 13, c.defaultText.empty() ? Value::MakeNull() : Value::MakeText(c.defaultExpr));
    Bind(column.get(), 14, Value::MakeText(TypeName(c.type.id)));
    Bind(column.get(), 15, f.charMax);
    Bind(column.get(), 16, f.octetMax);
    Bind(column.get(), 17, f.precision);
    Bind(column.get(), 18, f.radix);
    Bind(column.get(), 19, f.scale);
    Bind(column.get(), 20, f.datetimePrecision);
    Bind(column.get(), 21, f.charset);
    Step(db_, column.get());
  }
  // The heap or clustered index row every table has.
  {
    Stmt heap = Prepare(db_, "INSERT INTO " + T("_tds_indexes") + " VALUES (?1, 0, NULL, 0, 'HEAP', 0, 0, 0, NULL)");
    Bind(heap.get(), 1, Value::MakeInt(objectId));
    Step(db_, heap.get());
  }
  auto info = FindTableById(objectId);
  for (const auto& ix : def.indexes) AddConstraintIndex(*info, ix);
  for (const auto& fk : def.foreignKeys) {
    auto ref = FindTable(fk.refSchema, fk.refTable);
    if (!ref) continue;
    int64_t fkId = NewObjectId();
    Stmt obj = Prepare(db_, "INSERT INTO " + T("_tds_objects") +
                                " VALUES (?1, ?2, ?3, ?4, 'F ', 'FOREIGN_KEY_CONSTRAINT', ?5, ?5, NULL, NULL, NULL, NULL)");
    Bind(obj.get(), 1, Value::MakeInt(fkId));
    Bind(obj.get(), 2, Value::MakeText(fk.name.empty() ? "FK__" + def.name + "__" + std::to_string(fkId) : fk.name));
    Bind(obj.get(), 3, Value::MakeInt(schemaId));
    Bind(obj.get(), 4, Value::MakeInt(objectId));
    Bind(obj.get(), 5, Value::MakeText(now));
    Step(db_, obj.get());
    Stmt link = Prepare(db_, "INSERT INTO " + T("_tds_foreign_keys") + " VALUES (?1, ?2, ?3)");
    Bind(link.get(), 1, Value::MakeInt(fkId));
    Bind(link.get(), 2, Value::MakeInt(objectId));
    Bind(link.get(), 3, Value::MakeInt(ref->objectId));
    Step(db_, link.get());
  }
  return *FindTableById(objectId);
}

void Catalog::AddConstraintIndex(const TableInfo& table, IndexDef ix) {
  if (ix.primaryKey || ix.uniqueConstraint) {
    // Key constraints are objects of their own in SQL Server's catalogue.
    int64_t id = NewObjectId();
    Stmt obj = Prepare(db_, "INSERT INTO " + T("_tds_objects") +
                                " SELECT ?1, ?2, schema_id, ?3, ?4, ?5, create_date, create_date, NULL, NULL, NULL, NULL FROM " +
                                T("_tds_objects") + " WHERE object_id = ?3");
    Bind(obj.get(), 1, Value::MakeInt(id));
    Bind(obj.get(), 2, Value::MakeText(ix.name));
    Bind(obj.get(), 3, Value::MakeInt(table.objectId));
    Bind(obj.get(), 4, Value::MakeText(ix.primaryKey ? "PK" : "UQ"));
    Bind(obj.get(), 5, Value::MakeText(ix.primaryKey ? "PRIMARY_KEY_CONSTRAINT" : "UNIQUE_CONSTRAINT"));
    Step(db_, obj.get());
  }
  CreateIndex(table, std::move(ix));
}

void Catalog::CreateIndex(const TableInfo& table, IndexDef ix) {
  int64_t indexId = ScalarInt(db_, "SELECT max(index_id) FROM " + T("_tds_indexes") +
                                       " WHERE object_id = " + std::to_string(table.objectId), 0) + 1;
  if (ix.clustered) {
    // The clustered index takes the place of the heap as index 1.
    Exec(db_, "DELETE FROM " + T("_tds_indexes") + " WHERE object_id = " + std::to_string(table.objectId) +
                  " AND index_id = 0");
    indexId = ScalarInt(db_, "SELECT count(*) FROM " + T("_tds_indexes") + " WHERE object_id = " +
                                 std::to_string(table.objectId) + " AND index_id = 1", 0) == 0 ? 1 : indexId;
  }
  std::string bare = table.storageName.substr(table.storageName.find('.') == std::string::npos ? 0 : table.storageName.find('.') + 1);
  std::string storageName = bare + "_i" + std::to_string(indexId);
  std::string ddl = std::string("CREATE ") + (ix.unique ? "UNIQUE " : "") + "INDEX " +
                    (table.temporary ? "temp." : "") + SqliteName(storageName) + " ON " + SqliteName(bare) + " (";
  for (size_t i = 0; i < ix.columns.size(); ++i) {
    if (i > 0) ddl += ", ";
    ddl += SqliteName(ix.columns[i]);
    if (i < ix.descending.size() && ix.descending[i]) ddl += " DESC";
  }
  Exec(db_, ddl + ")");
  Stmt stmt = Prepare(db_, "INSERT INTO " + T("_tds_indexes") + " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  Bind(stmt.get(), 1, Value::MakeInt(table.objectId));
  Bind(stmt.get(), 2, Value::MakeInt(indexId));
  Bind(stmt.get(), 3, Value::MakeText(ix.name));
  Bind(stmt.get(), 4, Value::MakeInt(ix.clustered ? 1 : 2));
  Bind(stmt.get(), 5, Value::MakeText(ix.clustered ? "CLUSTERED" : "NONCLUSTERED"));
  Bind(stmt.get(), 6, Value::MakeInt(ix.unique ? 1 : 0));
  Bind(stmt.get(), 7, Value::MakeInt(ix.primaryKey ? 1 : 0));
  Bind(stmt.get(), 8, Value::MakeInt(ix.uniqueConstraint ? 1 : 0));
  Bind(stmt.get(), 9, Value::MakeText(storageName));
  Step(db_, stmt.get());
  Stmt col = Prepare(db_, "INSERT INTO " + T("_tds_index_columns") + " VALUES (?1, ?2, ?3, ?4, ?3, ?5, 0)");
  for (size_t i = 0; i < ix.columns.size(); ++i) {
    int position = table.FindColumn(ix.columns[i]);
    sqlite3_reset(col.get());
    Bind(col.get(), 1, Value::MakeInt(table.objectId));
    Bind(col.get(), 2, Value::MakeInt(indexId));
    Bind(col.get(), 3, Value::MakeInt(static_cast<int64_t>(i) + 1));
    Bind(col.get(), 4, Value::MakeInt(position < 0 ? 0 : table.columns[static_cast<size_t>(position)].columnId));
    Bind(col.get(), 5, Value::MakeInt(i < ix.descending.size() && ix.descending[i] ? 1 : 0));
    Step(db_, col.get());
  }
}

void Catalog::DropIndex(const TableInfo& table, const std::string& indexName) {
  Stmt find = Prepare(db_, "SELECT index_id, storage_name FROM " + T("_tds_indexes") + " WHERE object_id = ?1 AND name = ?2");
  Bind(find.get(), 1, Value::MakeInt(table.objectId));
  Bind(find.get(), 2, Value::MakeText(indexName));
  if (sqlite3_step(find.get()) != SQLITE_ROW) return;
  int64_t indexId = sqlite3_column_int64(find.get(), 0);
  std::string storage = reinterpret_cast<const char*>(sqlite3_column_text(find.get(), 1));
  Exec(db_, "DROP INDEX " + std::string(table.temporary ? "temp." : "") + SqliteName(storage));
  std::string where = " WHERE object_id = " + std::to_string(table.objectId) + " AND index_id = " + std::to_string(indexId);
  Exec(db_, "DELETE FROM " + T("_tds_indexes") + where);
  Exec(db_, "DELETE FROM " + T("_tds_index_columns") + where);
}

void Catalog::DropTable(const TableInfo& table) {
  std::string bare = table.storageName.substr(table.storageName.find('.') == std::string::npos ? 0 : table.storageName.find('.') + 1);
  Exec(db_, "DROP TABLE " + std::string(table.temporary ? "temp." : "") + SqliteName(bare));
  std::string id = std::to_string(table.objectId);
  Exec(db_, "DELETE FROM " + T("_tds_objects") + " WHERE object_id = " + id + " OR parent_object_id = " + id);
  Exec(db_, "DELETE FROM " + T("_tds_columns") + " WHERE object_id = " + id);
  Exec(db_, "DELETE FROM " + T("_tds_indexes") + " WHERE object_id = " + id);
  Exec(db_, "DELETE FROM " + T("_tds_index_columns") + " WHERE object_id = " + id);
  Exec(db_, "DELETE FROM " + T("_tds_foreign_keys") + " WHERE parent_object_id = " + id);
}

bool Catalog::IsReferenced(int64_t objectId) const {
  return ScalarInt(db_, "SELECT count(*) FROM " + T("_tds_foreign_keys") + " WHERE referenced_object_id = " +
                            std::to_string(objectId) + " AND parent_object_id <> " + std::to_string(objectId), 0) > 0;
}

std::optional<int64_t> Catalog::CurrentIdentity(const TableInfo& table) const {
  Stmt stmt = Prepare(db_, "SELECT identity_current FROM " + T("_tds_objects") + " WHERE object_id = ?1");
  Bind(stmt.get(), 1, Value::MakeInt(table.objectId));
  if (sqlite3_step(stmt.get()) == SQLITE_ROW && sqlite3_column_type(stmt.get(), 0) != SQLITE_NULL) {
    return sqlite3_column_int64(stmt.get(), 0);
  }
  return std::nullopt;
}

int64_t Catalog::NextIdentity(const TableInfo& table) {
  const ColumnDef& c = table.columns[static_cast<size_t>(table.identityColumn)];
  auto current = CurrentIdentity(table);
  int64_t next = current ? *current + c.identityIncrement : c.identitySeed;
  Stmt stmt = Prepare(db_, "UPDATE " + T("_tds_objects") + " SET identity_current = ?1 WHERE object_id = ?2");
  Bind(stmt.get(), 1, Value::MakeInt(next));
  Bind(stmt.get(), 2, Value::MakeInt(table.objectId));
  Step(db_, stmt.get());
  return next;
}

void Catalog::NoteExplicitIdentity(const TableInfo& table, int64_t value) {
  const ColumnDef& c = table.columns[static_cast<size_t>(table.identityColumn)];
  auto current = CurrentIdentity(table);
  bool advance = !current || (c.identityIncrement > 0 ? value > *current : value < *current);
  if (!advance) return;
  Stmt stmt = Prepare(db_, "UPDATE " + T("_tds_objects") + " SET identity_current = ?1 WHERE object_id = ?2");
  Bind(stmt.get(), 1, Value::MakeInt(value));
  Bind(stmt.get(), 2, Value::MakeInt(table.objectId));
  Step(db_, stmt.get());
}

std::string NormalizeDefaultText(const std::string& expression) {
  std::string e = expression;
  while (e.size() >= 2 && e.front() == '(' && e.back() == ')') {
    // Strip only parentheses that enclose the whole expression.
    int depth = 0;
    bool whole = true;
    for (size_t i = 0; i < e.size(); ++i) {
      if (e[i] == '(') ++depth;
      if (e[i] == ')') --depth;
      if (depth == 0 && i + 1 < e.size()) whole = false;
    }
    if (!whole) break;
    e = e.substr(1, e.size() - 2);
  }
  bool numeric = !e.empty();
  for (size_t i = 0; i < e.size(); ++i) {
    char c = e[i];
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || ((c == '-' || c == '+') && i == 0))) numeric = false;
  }
  return numeric ? "((" + e + "))" : "(" + e + ")";
}

}  // namespace tds
