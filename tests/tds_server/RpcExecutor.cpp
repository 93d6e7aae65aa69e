#include "RpcExecutor.h"

#include <cctype>

#include "Convert.h"
#include "Session.h"

namespace tds {

namespace {

std::string LowerName(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "@P1 int, @P2 nvarchar(50) OUTPUT" into declarations.
std::vector<Param> ParseDeclarations(const std::string& text) {
  std::vector<Param> out;
  std::vector<Token> toks = Tokenize(text);
  size_t i = 0;
  while (toks[i].kind != Token::End) {
    if (toks[i].kind != Token::Variable) Raise(SyntaxError(toks[i].text));
    Param p;
    p.name = toks[i++].text;
    if (toks[i].Is("AS")) ++i;
    std::string typeName = toks[i++].text;
    std::vector<int> args;
    bool max = false;
    if (toks[i].IsPunct("(")) {
      ++i;
      while (!toks[i].IsPunct(")") && toks[i].kind != Token::End) {
        if (toks[i].Is("MAX")) max = true;
        if (toks[i].kind == Token::Number) args.push_back(std::stoi(toks[i].text));
        ++i;
      }
      ++i;
    }
    auto type = MakeSqlType(typeName, args, max);
    if (!type) Raise(BatchError(2715, "Column, parameter, or variable #" + std::to_string(out.size() + 1) +
                                           ": Cannot find data type " + typeName + "."));
    p.type = *type;
    p.hasType = true;
    if (toks[i].Is("OUTPUT") || toks[i].Is("OUT")) {
      p.output = true;
      ++i;
    }
    if (toks[i].IsPunct("=")) {
      i += 2;  // a default value
    }
    out.push_back(std::move(p));
    if (toks[i].IsPunct(",")) ++i;
  }
  return out;
}

// Pairs passed values with declarations: named ones by name, the rest by position.
std::vector<Param> BindToDeclarations(const std::vector<Param>& declarations, const std::vector<Param>& values) {
  std::vector<Param> bound = declarations;
  size_t position = 0;
  for (const auto& v : values) {
    Param* target = nullptr;
    if (!v.name.empty()) {
      for (auto& d : bound) {
        if (LowerName(d.name) == LowerName(v.name)) target = &d;
      }
      if (target == nullptr) {
        Raise(BatchError(8145, v.name + " is not a parameter for procedure sp_executesql.", 16));
      }
    } else {
      if (position >= bound.size()) Raise(BatchError(8144, "Procedure or function sp_executesql has too many arguments specified."));
      target = &bound[position];
    }
    ++position;
    target->value = v.value.IsNull() ? v.value : ConvertExplicit(v.value, target->type);
    if (target->value.kind == Value::Text && IsCharType(target->type.id)) target->value.unicode = false;
    if (IsTemporal(target->type.id) || IsExactNumeric(target->type.id)) target->value.typed = true;
  }
  return bound;
}

}  // namespace

int RpcExecutor::Call(const std::string& procName, std::vector<Param> params, ResultSink& sink,
                      std::vector<Param>& outputs) {
  std::string name = LowerName(procName);
  session_.sink_ = &sink;
  auto argument = [&](size_t index) -> const Value& {
    if (index >= params.size()) {
      Raise(BatchError(201, "Procedure or function '" + procName + "' expects parameter which was not supplied."));
    }
    return params[index].value;
  };
  auto textOf = [&](const Value& v) { return v.kind == Value::Int ? std::to_string(v.i) : v.s; };
  try {
    auto requireUnicode = [&](size_t index, const char* what) {
      if (index >= params.size()) return;
      const Param& p = params[index];
      bool unicode = p.hasType ? IsNCharType(p.type.id) : (p.value.kind == Value::Text && p.value.unicode);
      if (!unicode) {
        Raise(BatchError(214, std::string("Procedure expects parameter '") + what + "' of type 'ntext/nchar/nvarchar'."));
      }
    };
    if (name == "sp_executesql") {
      requireUnicode(0, "@statement");
      requireUnicode(1, "@params");
      std::string sql = textOf(argument(0));
      std::vector<Param> declared = params.size() > 1 ? ParseDeclarations(textOf(params[1].value)) : std::vector<Param>{};
      std::vector<Param> values(params.begin() + std::min<size_t>(2, params.size()), params.end());
      std::vector<Param> bound = BindToDeclarations(declared, values);
      session_.ExecuteBatch(sql, bound, sink);
      for (size_t k = 2; k < params.size(); ++k) {
        if (params[k].output) outputs.push_back(params[k]);
      }
      return 0;
    }
    if (name == "sp_prepare" || name == "sp_prepexec") {
      requireUnicode(1, "@params");
      requireUnicode(2, "@stmt");
      PreparedStatement p;
      p.declarations = ParseDeclarations(textOf(argument(1)));
      p.sql = textOf(argument(2));
      int handle = session_.state_.nextHandle++;
      session_.state_.prepared[handle] = p;
      Param out = params[0];
      out.value = Value::MakeInt(handle);
      out.type = SqlType{TypeId::Int};
      out.output = true;
      if (name == "sp_prepexec") {
        std::vector<Param> values(params.begin() + std::min<size_t>(3, params.size()), params.end());
        session_.ExecuteBatch(p.sql, BindToDeclarations(p.declarations, values), sink);
      }
      outputs.push_back(out);
      return 0;
    }
    if (name == "sp_execute") {
      int handle = static_cast<int>(argument(0).i);
      auto found = session_.state_.prepared.find(handle);
      if (found == session_.state_.prepared.end()) {
        Raise(BatchError(8179, "Could not find prepared statement with handle " + std::to_string(handle) + "."));
      }
      std::vector<Param> values(params.begin() + 1, params.end());
      PreparedStatement p = found->second;
      session_.ExecuteBatch(p.sql, BindToDeclarations(p.declarations, values), sink);
      return 0;
    }
    if (name == "sp_unprepare") {
      session_.state_.prepared.erase(static_cast<int>(argument(0).i));
      return 0;
    }
    Raise(BatchError(2812, "Could not find stored procedure '" + procName + "'."));
  } catch (const SqlException& e) {
    sink.Error(e.error);
    sink.Done(kDoneError | kDoneMore, 0, 0);
    return 0;
  }
}


void RpcExecutor::Run(const ExecProcedure& statement) {
  std::vector<Param> params;
  for (const ExecProcedure::Argument& argument : statement.arguments) {
    Param p;
    p.name = argument.name;
    p.value = session_.EvaluateScalar(argument.value.begin, argument.value.end);
    params.push_back(std::move(p));
  }
  std::vector<Param> outputs;
  // The call runs a batch of its own: this batch's tokens, parameters, sink and stop flag are kept
  // for the statements after it.
  auto savedToks = session_.toks_;
  auto savedParams = session_.params_;
  auto savedStop = session_.stopBatch_;
  ResultSink* sink = session_.sink_;
  Call(statement.procedure.name, std::move(params), *sink, outputs);
  session_.sink_ = sink;
  session_.toks_ = std::move(savedToks);
  session_.params_ = savedParams;
  session_.stopBatch_ = savedStop;
}

}  // namespace tds
