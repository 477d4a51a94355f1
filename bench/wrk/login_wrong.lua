-- POST /auth/login for the account in CRM_EMAIL (form-encoded) with a wrong
-- password: a login flood. Each answer is a 401, or a 429 once throttled.
local report = dofile(os.getenv("CRM_WRK_DIR") .. "/report.lua")

wrk.method = "POST"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
wrk.body = "email=" .. os.getenv("CRM_EMAIL") .. "&password=not-the-password"
done = report.done
