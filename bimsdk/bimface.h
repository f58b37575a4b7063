/*
 * Declares a value type that carries one sticker's id, name, picture URLs, checksums, size and
 * flags between engine and caller. Objects share no state, so copies can be changed independently.
 */
#pragma once

// A custom sticker.

#include "bimsdk/bimsdk_global.h"

#include <cstdint>
#include <map>
#include <string>

namespace Brevanto {
namespace IM {

class BIMSDK_EXPORT BIMFace
{
public:
    // The special members are defaulted in the source file, so a new field is copied and moved
    // without further code.
    BIMFace();
    BIMFace(const BIMFace &other);
    BIMFace(BIMFace &&other) noexcept;
    BIMFace &operator=(const BIMFace &other);
    BIMFace &operator=(BIMFace &&other) noexcept;
    ~BIMFace();

    int faceId() const;
    void setFaceId(int value);
    std::string faceName() const;
    void setFaceName(const std::string &value);
    std::string thumbUrl() const;
    void setThumbUrl(const std::string &value);
    std::string originalUrl() const;
    void setOriginalUrl(const std::string &value);
    std::string thumbMD5() const;
    void setThumbMD5(const std::string &value);
    std::string originalMD5() const;
    void setOriginalMD5(const std::string &value);
    int width() const;
    void setWidth(int value);
    int height() const;
    void setHeight(int value);
    int64_t top() const;
    void setTop(int64_t value);
    int delFlag() const;
    void setDelFlag(int value);
    int type() const;
    void setType(int value);

private:
    // The zero initialisers matter because the defaulted constructor would otherwise leave the
    // integers indeterminate.
    int m_faceId = 0;
    std::string m_faceName;
    std::string m_thumbUrl;
    std::string m_originalUrl;
    std::string m_thumbMD5;
    std::string m_originalMD5;
    int m_width = 0;
    int m_height = 0;
    int64_t m_top = 0;
    int m_delFlag = 0;
    int m_type = 0;
};

} // namespace IM
} // namespace Brevanto
