#pragma once

#include "internal/handlers/app.hpp"
#include "internal/web/request.hpp"
#include "internal/web/response_writer.hpp"

namespace crm::handlers {

// The question pages under "/questions": what the account's customers asked.
void ListQuestions(App& app, web::ResponseWriter& w, web::Request& r);
void CreateQuestion(App& app, web::ResponseWriter& w, web::Request& r);
void ViewQuestion(App& app, web::ResponseWriter& w, web::Request& r);
void UpdateQuestion(App& app, web::ResponseWriter& w, web::Request& r);
void DeleteQuestion(App& app, web::ResponseWriter& w, web::Request& r);

// The answer pages under "/answers": what the account answered them.
void ListAnswers(App& app, web::ResponseWriter& w, web::Request& r);
void CreateAnswer(App& app, web::ResponseWriter& w, web::Request& r);
void ViewAnswer(App& app, web::ResponseWriter& w, web::Request& r);
void UpdateAnswer(App& app, web::ResponseWriter& w, web::Request& r);
void DeleteAnswer(App& app, web::ResponseWriter& w, web::Request& r);

}  // namespace crm::handlers
