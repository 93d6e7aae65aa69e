#include "ui/UDestTableCreator.h"

#include <QtCore/QPointer>
#include <exception>
#include <memory>

#include "db/UDBObjectFactory.h"
#include "db/UTableInfo.h"
#include "db/UUniSqlExecutor.h"
#include "engine/URunContext.h"
#include "session/UCommandDestTableCreation.h"
#include "session/UConvertSession.h"
#include "session/UTableSourceOptions.h"
#include "tables/UCreateDestTableCommand.h"
#include "ui/UConvertWizard.h"
#include "ui/UCreateTableDlg.h"

namespace quarrow::ui {

namespace {

// What the source gives the dialog: a mapped table structure, or a query's column=type lines.
struct TSourceShape {
  std::unique_ptr<TTableInfo> Table;
  TNameValueList Columns;
  std::string TableName;
};

}  // namespace

void TDestTableCreator::CreateTable(TConvertWizard& wizard, TSourceOptions& source, const std::string& destSchema,
                                    const std::vector<std::string>& schemas, TCreated created,
                                    std::function<void(TCreateTableDlg*)> shown) {
  TRunContext* context = wizard.Session().RunContext();
  if (context == nullptr) return;
  auto shape = std::make_shared<TSourceShape>();
  const std::string targetKind = wizard.TargetFactory().GetConnection().ProviderName;
  wizard.Post(
      [context, &source, destSchema, targetKind, shape, &wizard] {
        TCreateDestTableCommand command(*context);
        if (auto* table = dynamic_cast<TTableSourceOptions*>(&source)) {
          const std::string name = source.NewTableName.empty() ? table->TableOptions.SourceTable : source.NewTableName;
          shape->Table = command.MapSourceTable(wizard.SourceFactory().GetConnection().ProviderName,
                                                table->SchemaOptions.SourceSchema, table->TableOptions.SourceTable,
                                                destSchema, name, targetKind);
          shape->TableName = shape->Table->TableName;
          return;
        }
        shape->Columns = QuerySourceColumnTypes(command, source);
        shape->TableName = source.NewTableName;
      },
      [&wizard, shape, destSchema, schemas, targetKind, created = std::move(created), shown = std::move(shown)] {
        if (!shape->Table && shape->Columns.Count() == 0) return;  // the read failed and was shown
        auto* dialog = new TCreateTableDlg(&wizard);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->SetCreator(NewTableCreator(targetKind));
        dialog->SetSchemas(schemas, destSchema, !schemas.empty());
        dialog->SetTableName(shape->TableName);
        if (shape->Table) {
          dialog->FillFromTableInfo(*shape->Table);
        } else {
          dialog->FillFromSourceFields(shape->Columns);
        }
        dialog->SetCreateJob([&wizard, dialog = QPointer<TCreateTableDlg>(dialog), created](const TTableInfo& info,
                                                                                          auto done) {
          auto sql = std::make_shared<std::string>();
          auto error = std::make_shared<std::string>();
          wizard.Post(
              [&wizard, info, sql, error] {
                TTableInfo table = info;
                try {
                  TUniSqlExecutor executor(&wizard.TargetFactory().GetConnection());
                  auto creator = NewTableCreator(wizard.TargetFactory().GetConnection().ProviderName);
                  creator->UseDefaultFieldType(wizard.Session().RunContext()->Settings.DefaultFieldType);
                  creator->SetExecutor(&executor);
                  creator->SetTableInfo(&table);
                  creator->BuildSql();
                  *sql = creator->GetSql();
                  creator->CreateTable();
                } catch (const std::exception& e) {
                  *error = e.what();
                  if (error->empty()) *error = "The table could not be created";
                }
              },
              [dialog, sql, error, created, name = info.TableName, done] {
                if (dialog) done(*sql, *error);
                if (error->empty() && created) created(name);
              });
        });
        dialog->open();
        if (shown) shown(dialog);
      });
}

}  // namespace quarrow::ui
