/*
 * Implements a plain value object whose setters store what they are given and whose getters return
 * it. Nothing is checked or derived here: the URLs, MD5 texts and sizes are independent, so a
 * caller that changes one must update the matching ones itself.
 */
#include "bimsdk/bimface.h"

#include <utility>

namespace Brevanto {
namespace IM {

BIMFace::BIMFace() = default;
BIMFace::BIMFace(const BIMFace &other) = default;
// The integers are copied, so a moved-from face still shows its id, size and flags, while its
// strings are valid but unspecified.
BIMFace::BIMFace(BIMFace &&other) noexcept = default;
BIMFace &BIMFace::operator=(const BIMFace &other) = default;
BIMFace &BIMFace::operator=(BIMFace &&other) noexcept = default;
BIMFace::~BIMFace() = default;

int BIMFace::faceId() const
{
    return m_faceId;
}

void BIMFace::setFaceId(int value)
{
    m_faceId = value;
}

std::string BIMFace::faceName() const
{
    // Text getters return copies, which stay good after a later setter call or the end of the
    // face.
    return m_faceName;
}

void BIMFace::setFaceName(const std::string &value)
{
    m_faceName = value;
}

std::string BIMFace::thumbUrl() const
{
    return m_thumbUrl;
}

void BIMFace::setThumbUrl(const std::string &value)
{
    m_thumbUrl = value;
}

std::string BIMFace::originalUrl() const
{
    return m_originalUrl;
}

void BIMFace::setOriginalUrl(const std::string &value)
{
    m_originalUrl = value;
}

std::string BIMFace::thumbMD5() const
{
    return m_thumbMD5;
}

void BIMFace::setThumbMD5(const std::string &value)
{
    m_thumbMD5 = value;
}

std::string BIMFace::originalMD5() const
{
    return m_originalMD5;
}

void BIMFace::setOriginalMD5(const std::string &value)
{
    m_originalMD5 = value;
}

int BIMFace::width() const
{
    return m_width;
}

void BIMFace::setWidth(int value)
{
    m_width = value;
}

int BIMFace::height() const
{
    return m_height;
}

void BIMFace::setHeight(int value)
{
    m_height = value;
}

int64_t BIMFace::top() const
{
    return m_top;
}

void BIMFace::setTop(int64_t value)
{
    m_top = value;
}

int BIMFace::delFlag() const
{
    return m_delFlag;
}

void BIMFace::setDelFlag(int value)
{
    m_delFlag = value;
}

int BIMFace::type() const
{
    return m_type;
}

void BIMFace::setType(int value)
{
    m_type = value;
}

} // namespace IM
} // namespace Brevanto
