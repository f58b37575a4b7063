#include "objectstoragepeer.h"

#include <openssl/evp.h>

#include <cstdio>

namespace tivora::peers {

std::string storageEtag(const std::string &data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
    std::string etag = "\"";
    char hex[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        etag += hex;
    }
    return etag + "\"";
}

namespace {

std::string objectName(const std::string &bucket, const std::string &key)
{
    return bucket + "/" + key;
}

std::string errorDocument(const std::string &code)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + code + "</Code></Error>";
}

} // namespace

ObjectStoragePeer::ObjectStoragePeer() = default;

ObjectStoragePeer::~ObjectStoragePeer()
{
    stop();
}

bool ObjectStoragePeer::start()
{
    stop();
    m_stopSignal.reset();
    auto server = std::make_unique<httplib::Server>();
    auto handler = [this](const httplib::Request &req, httplib::Response &res) { handle(req, res); };
    const char *objectPath = R"(/([^/]+)/(.+))";
    server->Put(objectPath, handler).Get(objectPath, handler); // GET handlers serve HEAD too
    return m_runner.start(std::move(server));
}

void ObjectStoragePeer::stop()
{
    m_stopSignal.stop();
    m_runner.stop();
}

std::string ObjectStoragePeer::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_runner.port());
}

void ObjectStoragePeer::putObject(const std::string &bucket, const std::string &key, std::string data,
                                  std::string contentType)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string etag = storageEtag(data);
    m_objects[objectName(bucket, key)] = {std::move(data), std::move(contentType), std::move(etag)};
}

std::optional<std::string> ObjectStoragePeer::object(const std::string &bucket, const std::string &key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_objects.find(objectName(bucket, key));
    if (it == m_objects.end())
        return std::nullopt;
    return it->second.data;
}

std::size_t ObjectStoragePeer::objectCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_objects.size();
}

void ObjectStoragePeer::setFault(const std::string &bucket, const std::string &key, StorageFault fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults[objectName(bucket, key)] = fault;
}

void ObjectStoragePeer::clearFault(const std::string &bucket, const std::string &key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.erase(objectName(bucket, key));
}

void ObjectStoragePeer::handle(const httplib::Request &req, httplib::Response &res)
{
    m_log.add(recordOf(req));
    const std::string bucket = req.matches[1];
    const std::string name = objectName(bucket, req.matches[2]);

    std::optional<StorageFault> fault;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_faults.find(name);
        if (it != m_faults.end())
            fault = it->second;
    }
    if (fault) {
        switch (fault->kind) {
        case StorageFault::Kind::Status:
            res.status = fault->status;
            res.set_content(errorDocument(fault->status >= 500 ? "InternalError" : "AccessDenied"), "application/xml");
            return;
        case StorageFault::Kind::Drop:
            dropConnection(req);
            return;
        case StorageFault::Kind::Slow:
            if (!m_stopSignal.sleepFor(fault->delay)) {
                dropConnection(req);
                return;
            }
            break;
        }
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    if (req.method == "PUT") {
        std::string contentType = req.get_header_value("Content-Type");
        Object stored{req.body, contentType.empty() ? "application/octet-stream" : contentType, storageEtag(req.body)};
        res.status = 200;
        res.set_header("ETag", stored.etag);
        m_objects[name] = std::move(stored);
        return;
    }
    auto it = m_objects.find(name);
    if (it == m_objects.end()) {
        res.status = 404;
        res.set_content(errorDocument("NoSuchKey"), "application/xml");
        return;
    }
    res.status = 200;
    res.set_header("ETag", it->second.etag);
    res.set_content(it->second.data, it->second.contentType.c_str());
}

} // namespace tivora::peers
