// The data module's part of the operator's own sign-in (data/serversignin.h).
#include "data/tdm.h"

void Tdm::setSignIn(const kolv::SignIn &signIn)
{
    if (offThread())
        return call([&](Tdm &dm) { dm.setSignIn(signIn); });
    m_signIn = signIn;
    m_signInFailure = {};
    m_failures = 0;
    m_retryAfterMs = 0;
    m_lastError.clear();
    // The connection open now is the old login's. Given up as a lost one is,
    // so that everything a new connection reads again (the rights, the
    // change watch's subscription) is read again for the new login.
    if (m_db.isValid() && kolv::engineOf(m_db) == kolv::Engine::Server)
        m_lost = true;
    if (m_background)
        retry();
}

kolv::SignIn Tdm::signIn() const
{
    if (offThread())
        return const_cast<Tdm *>(this)->call([](Tdm &dm) { return dm.signIn(); });
    return m_signIn;
}
