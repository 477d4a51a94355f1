-- POST /auth/login with the account in CRM_EMAIL and CRM_PASSWORD (both
-- already form-encoded); each answer is a 302 with a new session.
local report = dofile(os.getenv("CRM_WRK_DIR") .. "/report.lua")

wrk.method = "POST"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
wrk.body = "email=" .. os.getenv("CRM_EMAIL") .. "&password=" .. os.getenv("CRM_PASSWORD")
done = report.done
