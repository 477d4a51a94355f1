#pragma once

#include "internal/web/request.hpp"
#include "internal/web/response_writer.hpp"

namespace crm::handlers {

// The question pages under "/questions": what the account's customers asked.
void ListQuestions(web::ResponseWriter& w, web::Request& r);
void CreateQuestion(web::ResponseWriter& w, web::Request& r);
void ViewQuestion(web::ResponseWriter& w, web::Request& r);
void UpdateQuestion(web::ResponseWriter& w, web::Request& r);
void DeleteQuestion(web::ResponseWriter& w, web::Request& r);

// The answer pages under "/answers": what the account answered them.
void ListAnswers(web::ResponseWriter& w, web::Request& r);
void CreateAnswer(web::ResponseWriter& w, web::Request& r);
void ViewAnswer(web::ResponseWriter& w, web::Request& r);
void UpdateAnswer(web::ResponseWriter& w, web::Request& r);
void DeleteAnswer(web::ResponseWriter& w, web::Request& r);

}  // namespace crm::handlers
